// The telnet protocol on a caller's connection, as a server speaks it, through libtelnet: the
// library parses commands and subnegotiations, doubles 0xFF in data and keeps the option states
// (RFC 1143). The options a door needs: the server echoes (857), go-ahead suppressed (858),
// binary both ways (856). Window size (1073) and terminal type (1091) are read when the client
// offers them; a client that offers CHARSET (2066) is asked for UTF-8, and one that asks for a
// character set gets UTF-8 when its list names it. Any other option is refused.
//
// What the library leaves to us: the caller's Enter arrives as CR NUL or CR LF (or a lone CR)
// and is handed on as one CR; outside binary mode a CR the door does not follow with LF goes out
// as CR NUL; a subnegotiation longer than 64 bytes is dropped whole (past the library's own limit
// its rest is dropped up to the client's IAC SE or next command, not taken as data); input the
// library would inflate (a client that sends COMPRESS2 unasked) is dropped, so the door's input
// never grows beyond what the caller sent.
#pragma once

#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace platform::serial {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
constexpr uint8_t kGa = 249, kNop = 241, kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kCharset = 42;
// CHARSET subnegotiation codes.
constexpr uint8_t kCharsetRequest = 1, kCharsetAccepted = 2, kCharsetRejected = 3;
}  // namespace telnet

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // What the server says first: will echo, will suppress go-ahead, will and do binary, once.
  std::string Greeting();

  // Takes bytes from the caller: data is appended to data, answers to send back to reply.
  void Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply);

  // Appends the door's bytes for the caller: 0xFF doubled; outside binary mode a CR not
  // followed by LF gains a NUL. A CR that ends the bytes is held until the next bytes (or
  // ReleaseCr) show what follows it, so the door's CR LF stays CR LF however it is cut.
  void Encode(const uint8_t* in, size_t n, std::string& out);
  // A CR is held for the decision above.
  bool HoldsCr() const { return heldCr_; }
  // Nothing more is coming now: a held CR goes out as CR NUL.
  void ReleaseCr(std::string& out);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& TerminalType() const { return ttype_; }
  bool SendsBinary() const { return binary_; }
  // The client agreed to UTF-8 through CHARSET.
  bool Utf8() const { return utf8_; }
  // The client switched compression on: what it sends is dropped until the stream ends.
  bool InputCompressed() const { return compressed_; }
  // How often the client switched it on.
  int CompressedStreams() const { return compressions_; }

 private:
  static void OnEvent(telnet_t* t, telnet_event_t* ev, void* self);
  void Handle(telnet_event_t& ev);
  void TakeData(const char* p, size_t n);
  void OnSubnegotiation(uint8_t option, const char* p, size_t n);
  void OnCharset(const std::string& sub);
  void AskForUtf8();
  void SendSub(uint8_t option, const std::string& body);

  telnet_t* t_ = nullptr;
  std::string* data_ = nullptr;  // where the event handler puts what it gets
  std::string* send_ = nullptr;
  bool afterCr_ = false;
  bool heldCr_ = false;
  bool binary_ = false;
  bool skipSub_ = false;     // the rest of a subnegotiation past the library's limit
  bool compressed_ = false;  // the library inflates what comes in
  int compressions_ = 0;
  size_t lastSubSize_ = 0;
  bool charsetAsked_ = false, charsetPending_ = false;
  bool utf8_ = false;
  int width_ = 0, height_ = 0;
  std::string ttype_;
  std::string scratch_;
};

}  // namespace platform::serial
