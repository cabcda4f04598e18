// Telnet server side: data, commands and option negotiation.
#include "platform/serial/telnet.h"

#include <cstring>

namespace platform::serial {

using namespace telnet;

namespace {

constexpr size_t kSubLimit = 64;  // longer subnegotiations are dropped whole
constexpr size_t kTtypeLimit = 40;
constexpr uint8_t kCr = 13, kLf = 10;

void Say(std::string& reply, uint8_t verb, uint8_t option) {
  reply.push_back(static_cast<char>(kIac));
  reply.push_back(static_cast<char>(verb));
  reply.push_back(static_cast<char>(option));
}

}  // namespace

TelnetCodec::TelnetCodec() {
  std::memset(us_, kOff, sizeof us_);
  std::memset(him_, kOff, sizeof him_);
}

bool TelnetCodec::WeOffer(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSga;
}

// Echo is offered from our side only, so a caller's WILL ECHO is answered DONT.
bool TelnetCodec::WeAccept(uint8_t option) {
  return option == kBinary || option == kSga || option == kNaws || option == kTtype;
}

// Options that have left the off state are skipped, so a second call repeats no offer. The asked
// state lets OnVerb take the caller's agreement as an answer and stay silent.
std::string TelnetCodec::Greeting() {
  std::string out;
  for (uint8_t option : {kEcho, kSga, kBinary}) {
    if (us_[option] != kOff) continue;
    us_[option] = kAsked;
    Say(out, kWill, option);
  }
  // Binary is agreed for each direction separately: WILL covers what we send, DO what the caller
  // sends.
  if (him_[kBinary] == kOff) {
    him_[kBinary] = kAsked;
    Say(out, kDo, kBinary);
  }
  return out;
}

// For options we support, a reply goes out only when the verb changes a state not already asked
// for. Answering repeats as well could keep both sides acknowledging each other forever.
void TelnetCodec::OnVerb(uint8_t verb, uint8_t option, std::string& reply) {
  switch (verb) {
    case kDo:
      if (!WeOffer(option)) {
        Say(reply, kWont, option);
      } else if (us_[option] == kOff) {
        us_[option] = kOn;
        Say(reply, kWill, option);
      } else {
        us_[option] = kOn;  // the answer to our own offer, or a repeat: nothing to say
      }
      break;
    case kDont:
      if (us_[option] == kOn) Say(reply, kWont, option);
      us_[option] = kOff;  // a refusal of our offer needs no answer
      break;
    case kWill:
      if (!WeAccept(option)) {
        Say(reply, kDont, option);
        break;
      }
      if (him_[option] == kOn) break;
      if (him_[option] == kOff) Say(reply, kDo, option);
      him_[option] = kOn;
      // A repeated WILL has left above, so the name is requested once each time the option turns
      // on.
      if (option == kTtype) {
        // Ask for the name: IAC SB TTYPE SEND IAC SE.
        const char ask[] = {static_cast<char>(kIac),   static_cast<char>(kSb),
                            static_cast<char>(kTtype), 1,
                            static_cast<char>(kIac),   static_cast<char>(kSe)};
        reply.append(ask, sizeof ask);
      }
      break;
    case kWont:
      if (him_[option] == kOn) Say(reply, kDont, option);
      him_[option] = kOff;
      break;
    default:
      break;
  }
}

void TelnetCodec::OnSubnegotiation() {
  if (sub_.empty()) return;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(sub_[i]); };
  // The option byte is followed by two 16-bit numbers, high byte first: 0 80 0 24 means 80 columns
  // by 24 rows. Decode has already undoubled any 255 among them.
  if (at(0) == kNaws && sub_.size() == 5) {
    width_ = at(1) << 8 | at(2);
    height_ = at(3) << 8 | at(4);
  } else if (at(0) == kTtype && sub_.size() >= 2 && at(1) == 0) {
    ttype_.clear();
    // The name comes from the caller, so only printable characters without spaces are kept, up to
    // the limit.
    for (size_t i = 2; i < sub_.size() && ttype_.size() < kTtypeLimit; ++i)
      if (at(i) > 32 && at(i) < 127) ttype_.push_back(sub_[i]);
  }
}

// The state is kept between calls, so a command cut in two by a read continues with the next one.
// Each input byte adds at most one byte to data; StreamLine::Read relies on this when it copies
// the result into a buffer no smaller than its input.
void TelnetCodec::Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case In::kData:
        if (b == kIac) {
          state_ = In::kIac;
        } else if (afterCr_ && (b == 0 || b == kLf)) {
          afterCr_ = false;  // the second half of the caller's Enter
        } else {
          // CR LF and CR NUL both reach the door as a single CR. The flag survives a telnet
          // command in between, so the LF is still dropped if a NOP separates the two.
          afterCr_ = b == kCr;
          data.push_back(static_cast<char>(b));
        }
        break;
      case In::kIac:
        state_ = In::kData;
        if (b == kIac) {
          afterCr_ = false;
          data.push_back(static_cast<char>(kIac));
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = In::kVerb;
        } else if (b == kSb) {
          sub_.clear();
          subOverflow_ = false;
          state_ = In::kSub;
        }
        // NOP, GA, AYT, a stray SE and the rest carry nothing for the door.
        break;
      case In::kVerb:
        OnVerb(verb_, b, reply);
        state_ = In::kData;
        break;
      case In::kSub:
        if (b == kIac) {
          state_ = In::kSubIac;
        } else if (sub_.size() < kSubLimit) {
          sub_.push_back(static_cast<char>(b));
        } else {
          subOverflow_ = true;
        }
        break;
      case In::kSubIac:
        if (b == kIac) {
          if (sub_.size() < kSubLimit) sub_.push_back(static_cast<char>(kIac));
          state_ = In::kSub;
        } else if (b == kSe) {
          // Runs only at IAC SE, when the whole subnegotiation has been collected.
          if (!subOverflow_) OnSubnegotiation();
          state_ = In::kData;
        } else {
          // A subnegotiation cut short by another command: drop it and take the command.
          state_ = In::kIac;
          // Steps back so the loop reads this byte again as a command. At i = 0 the unsigned index
          // wraps round and the loop's increment brings it back to 0.
          --i;
        }
        break;
    }
  }
}

// Doubles a data byte 255 so it is not read as a command, and outside binary mode follows a lone
// CR with NUL. One byte becomes two at most, which StreamLine::WriteSome counts on when it works
// out its room.
void TelnetCodec::Encode(uint8_t byte, std::string& out, int next) const {
  out.push_back(static_cast<char>(byte));
  if (byte == kIac) {
    out.push_back(static_cast<char>(kIac));
  } else if (byte == kCr && !SendsBinary() && next != kLf) {
    out.push_back(0);
  }
}

}  // namespace platform::serial
