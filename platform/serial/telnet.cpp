// Telnet server side over libtelnet: the door's rules around the library's parser.
#include "platform/serial/telnet.h"

#include <cstddef>
// libtelnet.h uses size_t without including its header.
#include <libtelnet.h>

#include <cctype>
#include <cstring>

namespace platform::serial {

using namespace telnet;

namespace {

constexpr size_t kSubLimit = 64;  // longer subnegotiations are dropped whole
constexpr size_t kTtypeLimit = 40;
constexpr char kCr = 13, kLf = 10;
constexpr uint8_t kTtypeIs = 0;
constexpr const char* kUtf8Name = "UTF-8";

// What we offer (us) and accept from the client (him); everything else is refused.
const telnet_telopt_t kOptions[] = {
    {kBinary, TELNET_WILL, TELNET_DO},
    {kEcho, TELNET_WILL, TELNET_DONT},
    {kSga, TELNET_WILL, TELNET_DO},
    {kNaws, TELNET_WONT, TELNET_DO},
    {kTtype, TELNET_WONT, TELNET_DO},
    {kCharset, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Only a is folded to upper case, so b must be given in upper case. Both must end together:
// "utf-8" matches "UTF-8", "UTF-80" does not.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

}  // namespace

TelnetCodec::TelnetCodec() : t_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {}

TelnetCodec::~TelnetCodec() {
  if (t_) telnet_free(t_);
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* ev, void* self) {
  static_cast<TelnetCodec*>(self)->Handle(*ev);
}

// The library emits bytes only through OnEvent, during the call that causes them, so send_ has to
// point at the result while negotiating and is cleared before out goes away.
std::string TelnetCodec::Greeting() {
  std::string out;
  send_ = &out;
  for (uint8_t option : {kEcho, kSga, kBinary}) telnet_negotiate(t_, TELNET_WILL, option);
  telnet_negotiate(t_, TELNET_DO, kBinary);
  send_ = nullptr;
  return out;
}

// One pass can fill both strings: the caller's text goes to data, while answers to negotiations go
// to reply and must be sent back by whoever calls this.
void TelnetCodec::Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply) {
  data_ = &data;
  send_ = &reply;
  telnet_recv(t_, reinterpret_cast<const char*>(in), n);
  data_ = send_ = nullptr;
}

// Outside binary mode a CR is held until the next byte shows its form: CR LF stays as it is, while
// CR 'A' becomes CR NUL 'A'. The held CR outlives the call, so the pair may be split over two
// calls. telnet_send then doubles any 0xFF byte.
void TelnetCodec::Encode(const uint8_t* in, size_t n, std::string& out) {
  scratch_.clear();
  for (size_t i = 0; i < n; ++i) {
    const char b = static_cast<char>(in[i]);
    if (heldCr_) {
      heldCr_ = false;
      scratch_.push_back(kCr);
      if (!binary_ && b != kLf) scratch_.push_back('\0');
    }
    if (b == kCr && !binary_) {
      heldCr_ = true;
      continue;
    }
    scratch_.push_back(b);
  }
  send_ = &out;
  telnet_send(t_, scratch_.data(), scratch_.size());
  send_ = nullptr;
}

// For a CR that no further byte followed in time. CR and NUL need no telnet escaping, so they
// bypass telnet_send.
void TelnetCodec::ReleaseCr(std::string& out) {
  if (!heldCr_) return;
  heldCr_ = false;
  out.push_back(kCr);
  if (!binary_) out.push_back('\0');
}

// Reduces the caller's CR LF or CR NUL to a single CR. afterCr_ is kept between calls, so an Enter
// split over two reads still arrives once.
void TelnetCodec::TakeData(const char* p, size_t n) {
  if (skipSub_ || compressed_ || !data_) return;
  for (size_t i = 0; i < n; ++i) {
    const char b = p[i];
    if (afterCr_ && (b == '\0' || b == kLf)) {
      afterCr_ = false;  // the second half of the caller's Enter
      continue;
    }
    afterCr_ = b == kCr;
    data_->push_back(b);
  }
}

void TelnetCodec::Handle(telnet_event_t& ev) {
  switch (ev.type) {
    case TELNET_EV_DATA:
      TakeData(ev.data.buffer, ev.data.size);
      break;
    case TELNET_EV_SEND:
      if (send_) send_->append(ev.data.buffer, ev.data.size);
      break;
    case TELNET_EV_IAC:
      skipSub_ = false;  // the client's IAC SE, or a command that cuts the rest short
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_DO:
      skipSub_ = false;
      // Only the client's DO switches our sending direction to binary; its WILL concerns what it
      // sends and leaves CR handling in Encode alone.
      if (ev.type == TELNET_EV_DO && ev.neg.telopt == kBinary) binary_ = true;
      if (ev.type == TELNET_EV_WILL && ev.neg.telopt == kTtype) telnet_ttype_send(t_);
      if (ev.neg.telopt == kCharset) AskForUtf8();
      break;
    case TELNET_EV_WONT:
    case TELNET_EV_DONT:
      skipSub_ = false;
      if (ev.type == TELNET_EV_DONT && ev.neg.telopt == kBinary) binary_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      skipSub_ = false;
      // Kept for the TTYPE event, which the library raises after this one for the same
      // subnegotiation and which carries no size.
      lastSubSize_ = ev.sub.size;
      if (ev.sub.size <= kSubLimit) OnSubnegotiation(ev.sub.telopt, ev.sub.buffer, ev.sub.size);
      break;
    case TELNET_EV_TTYPE:
      if (ev.ttype.cmd == kTtypeIs && ev.ttype.name && lastSubSize_ <= kSubLimit) {
        ttype_.clear();
        // Keeps at most 40 characters from 33 to 126, so spaces, control bytes and 8-bit bytes
        // from the client are dropped.
        for (const char* c = ev.ttype.name; *c && ttype_.size() < kTtypeLimit; ++c)
          if (*c > 32 && *c < 127) ttype_.push_back(*c);
      }
      break;
    case TELNET_EV_COMPRESS:
      // While this is set, TakeData discards what arrives.
      compressed_ = ev.compress.state != 0;
      if (compressed_) ++compressions_;
      break;
    case TELNET_EV_WARNING:
      // The library's warnings carry no error code (0.21), only their text.
      if (ev.error.msg && std::strstr(ev.error.msg, "buffer size limit")) skipSub_ = true;
      break;
    default:
      break;  // ZMP, ENVIRON, MSSP, errors: nothing the door uses
  }
}

void TelnetCodec::OnSubnegotiation(uint8_t option, const char* p, size_t n) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(p[i]); };
  if (option == kNaws && n == 4) {
    // Both sizes are 16-bit, high byte first: bytes 0, 80, 0, 25 give 80 by 25. The unsigned
    // conversion in at keeps bytes above 127 from turning negative.
    width_ = at(0) << 8 | at(1);
    height_ = at(2) << 8 | at(3);
  } else if (option == kCharset && n >= 1) {
    OnCharset(std::string(p, n));
  }
}

// Asks once per connection, although both WILL and DO for the option lead here.
void TelnetCodec::AskForUtf8() {
  if (charsetAsked_) return;
  charsetAsked_ = true;
  charsetPending_ = true;
  SendSub(kCharset, std::string(1, static_cast<char>(kCharsetRequest)) + ";" + kUtf8Name);
}

// sub holds at least its code byte, as OnSubnegotiation checks. An acceptance counts only while
// our request is open and if it names UTF-8.
void TelnetCodec::OnCharset(const std::string& sub) {
  const uint8_t code = static_cast<uint8_t>(sub[0]);
  if (code == kCharsetAccepted) {
    if (charsetPending_ && SameName(sub.substr(1), kUtf8Name)) utf8_ = true;
    charsetPending_ = false;
  } else if (code == kCharsetRejected) {
    charsetPending_ = false;
  } else if (code == kCharsetRequest && !charsetPending_) {
    // A request crossing ours is not answered: the server's request is the one that counts.
    std::string list = sub.substr(1);
    // Skips the eight characters of the tag and the version byte after it.
    if (list.rfind("[TTABLE]", 0) == 0) list = list.size() > 9 ? list.substr(9) : "";
    bool named = false;
    if (!list.empty()) {
      // The first character is the client's own separator: ";UTF-8;ASCII" is split at ';', and the
      // first name runs from index 1 up to 6.
      const char sep = list[0];
      size_t from = 1;
      while (from <= list.size() && !named) {
        size_t end = list.find(sep, from);
        if (end == std::string::npos) end = list.size();
        named = SameName(list.substr(from, end - from), kUtf8Name);
        from = end + 1;
      }
    }
    if (named) {
      utf8_ = true;
      SendSub(kCharset, std::string(1, static_cast<char>(kCharsetAccepted)) + kUtf8Name);
    } else {
      SendSub(kCharset, std::string(1, static_cast<char>(kCharsetRejected)));
    }
  }
}

// The library adds the framing and passes the bytes to Handle as a send event, so they are lost
// unless send_ is set, as it is during Decode.
void TelnetCodec::SendSub(uint8_t option, const std::string& body) {
  telnet_subnegotiation(t_, option, body.data(), body.size());
}

}  // namespace platform::serial
