// The telnet protocol on a caller's connection, as a server speaks it (RFC 854, 855): data bytes
// 0xFF doubled, commands and option negotiation taken out of what the caller sends, and the
// options a door needs: the server echoes (857), go-ahead suppressed (858), binary both ways
// (856). Window size (1073) and terminal type (1091) are read when the client offers them.
// Any other option is refused, once per request. The caller's Enter arrives as CR NUL or CR LF
// (or a lone CR) and is handed on as one CR.
#pragma once

#include <cstdint>
#include <string>

namespace platform::serial {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
constexpr uint8_t kGa = 249, kNop = 241, kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
}  // namespace telnet

class TelnetCodec {
 public:
  TelnetCodec();

  // What the server says first: will echo, will suppress go-ahead, will and do binary. Marks
  // those requests as asked, so the client's agreement is not answered again.
  std::string Greeting();

  // Takes bytes from the caller: data is appended to data, answers to send back to reply.
  void Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply);

  // Appends one data byte for the caller: 0xFF doubled; outside binary mode a CR that is not
  // followed by LF (next: the byte after it, -1 when not known yet) is followed by NUL, as the
  // protocol asks of a bare CR.
  void Encode(uint8_t byte, std::string& out, int next = -1) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& TerminalType() const { return ttype_; }
  bool SendsBinary() const { return us_[telnet::kBinary] == kOn; }

 private:
  enum OptionState : uint8_t { kOff, kAsked, kOn };
  enum class In { kData, kIac, kVerb, kSub, kSubIac };

  void OnVerb(uint8_t verb, uint8_t option, std::string& reply);
  void OnSubnegotiation();
  static bool WeOffer(uint8_t option);
  static bool WeAccept(uint8_t option);

  OptionState us_[256];   // options on our side (WILL)
  OptionState him_[256];  // options on the client's side (DO)
  In state_ = In::kData;
  uint8_t verb_ = 0;
  bool afterCr_ = false;
  std::string sub_;
  bool subOverflow_ = false;
  int width_ = 0, height_ = 0;
  std::string ttype_;
};

}  // namespace platform::serial
