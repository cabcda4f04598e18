#include "doorkit/ansiscreen.h"

#include <algorithm>

#include "platform/console/console.h"

namespace doorkit {

namespace {

// ANSI colours are numbered red-green-blue from bit 0, DOS colours blue-green-red.
constexpr uint8_t kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kEsc = 27;
constexpr int kMaxParamValue = 9999;

}  // namespace

void AnsiScreen::Reset() {
  state_ = State::kText;
  count_ = 0;
  reverse_ = false;
  platform::Con().SetTextAttr(0x07);
}

void AnsiScreen::Feed(uint8_t ch) {
  platform::Console& con = platform::Con();
  switch (state_) {
    case State::kText:
      if (ch == kEsc) {
        state_ = State::kEsc;
      } else {
        con.WriteChar(ch);
      }
      return;
    case State::kEsc:
      if (ch == '[') {
        state_ = State::kCsi;
        count_ = 0;
        private_ = false;
        std::fill(std::begin(params_), std::end(params_), 0);
        return;
      }
      // Not a sequence: the ESC is dropped and the character shown.
      state_ = State::kText;
      if (ch == kEsc) {
        state_ = State::kEsc;
      } else {
        con.WriteChar(ch);
      }
      return;
    case State::kCsi:
      if (ch >= '0' && ch <= '9') {
        if (count_ == 0) count_ = 1;
        int& p = params_[count_ - 1];
        p = std::min(p * 10 + (ch - '0'), kMaxParamValue);
      } else if (ch == ';') {
        if (count_ == 0) count_ = 1;
        if (count_ < kMaxParams) ++count_;
      } else if (ch >= 0x3C && ch <= 0x3F) {
        private_ = true;  // "?25h" and the like
      } else if (ch >= 0x40 && ch <= 0x7E) {
        state_ = State::kText;
        if (!private_) Finish(ch);
      } else if (ch < 0x20 || ch > 0x7E) {
        // A control or high byte inside a sequence ends it; the byte is shown as text.
        state_ = State::kText;
        Feed(ch);
      }
      return;
  }
}

void AnsiScreen::Finish(uint8_t final) {
  platform::Console& con = platform::Con();
  const int rows = con.WindowBottom() - con.WindowTop() + 1;
  const int cols = con.WindowRight() - con.WindowLeft() + 1;
  auto param = [&](int i, int dflt) { return i < count_ && params_[i] > 0 ? params_[i] : dflt; };
  const int col = con.WhereX(), row = con.WhereY();
  switch (final) {
    case 'H':
    case 'f':
      con.GotoXY(std::clamp(param(1, 1), 1, cols), std::clamp(param(0, 1), 1, rows));
      break;
    case 'A':
      con.GotoXY(col, std::max(1, row - param(0, 1)));
      break;
    case 'B':
      con.GotoXY(col, std::min(rows, row + param(0, 1)));
      break;
    case 'C':
      con.GotoXY(std::min(cols, col + param(0, 1)), row);
      break;
    case 'D':
      con.GotoXY(std::max(1, col - param(0, 1)), row);
      break;
    case 'J':
      if (param(0, 0) == 2) con.ClrScr();  // clears the window and homes the cursor
      break;
    case 'K':
      con.ClrEol();
      break;
    case 's':
      savedCol_ = col;
      savedRow_ = row;
      break;
    case 'u':
      con.GotoXY(std::min(savedCol_, cols), std::min(savedRow_, rows));
      break;
    case 'm':
      Sgr();
      break;
    default:
      break;  // a sequence the console driver did not know is swallowed
  }
}

void AnsiScreen::Sgr() {
  platform::Console& con = platform::Con();
  // The colours start from what the screen writes with now: the door sets its own colours
  // around the caller's sequences.
  uint8_t a = con.TextAttr();
  if (reverse_) a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
  int fg = a & 0x07, bg = (a >> 4) & 0x07;
  bool bold = (a & 0x08) != 0, blink = (a & 0x80) != 0;
  bool reverse = reverse_;
  const int n = count_ == 0 ? 1 : count_;
  for (int i = 0; i < n; ++i) {
    const int p = params_[i];
    if (p == 0) {
      fg = 7;
      bg = 0;
      bold = blink = reverse = false;
    } else if (p == 1) {
      bold = true;
    } else if (p == 5) {
      blink = true;
    } else if (p == 7) {
      reverse = true;
    } else if (p == 22) {
      bold = false;
    } else if (p == 25) {
      blink = false;
    } else if (p == 27) {
      reverse = false;
    } else if (p >= 30 && p <= 37) {
      fg = kDosColour[p - 30];
    } else if (p >= 40 && p <= 47) {
      bg = kDosColour[p - 40];
    }
  }
  reverse_ = reverse;
  int shownFg = fg, shownBg = bg;
  if (reverse) std::swap(shownFg, shownBg);
  con.SetTextAttr(
      static_cast<uint8_t>((blink ? 0x80 : 0) | (shownBg << 4) | (bold ? 0x08 : 0) | shownFg));
}

}  // namespace doorkit
