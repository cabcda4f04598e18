// What an ANSI console driver made of a caller's text on the sysop's screen: colour (SGR)
// sequences, cursor positions and moves, clears, save and restore of the cursor, all inside the
// console's current window (the door's rows 1 to 24, so the status line stays).
#pragma once

#include <cstdint>

namespace doorkit {

class AnsiScreen {
 public:
  // Takes one character of the caller's text; a sequence may arrive in pieces.
  void Feed(uint8_t ch);
  // Back to plain text, light grey on black.
  void Reset();

 private:
  void Finish(uint8_t final);
  void Sgr();

  enum class State { kText, kEsc, kCsi } state_ = State::kText;
  static constexpr int kMaxParams = 16;
  int params_[kMaxParams] = {};
  int count_ = 0;
  bool private_ = false;  // '?' or the like after ESC [: not a sequence ANSI.SYS knew
  bool reverse_ = false;
  int savedCol_ = 1, savedRow_ = 1;
};

}  // namespace doorkit
