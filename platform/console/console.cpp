/*
 * Turns a program's writing into character and attribute bytes in mem_, and a backend's input
 * bytes into a queue of keys. The writing calls meet in WriteChar, which tells the backend and the
 * observer first and then changes the cells, wrapping and scrolling inside the window. The cells
 * reach the backend when Flush hands them over, which the key waits and Delay do before they
 * block. Input goes through Pull, which tracks Insert and breaks, into keys_, and ReadKey takes it
 * out a byte at a time.
 */
#include "platform/console/console.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/console/headless.h"
#include "platform/program.h"

namespace platform {
namespace {

// A program that goes on asking for keys this many times after its input ended is reported.
constexpr int kMaxReadsAfterEnd = 100;

Console* g_console = nullptr;

}  // namespace

// backend must not be null: it is asked for its observer at once, which works because backend_ is
// declared before observer_.
Console::Console(std::unique_ptr<ConsoleBackend> backend)
    : backend_(std::move(backend)), observer_(backend_->Observer()) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    mem_[i] = ' ';
    mem_[i + 1] = 0x07;
  }
  if (observer_) observer_->Attach(mem_);
}

Console::~Console() {
  if (g_console == this) SetConsole(nullptr);
}

uint16_t Console::EquipmentWord() const {
  return backend_->Monochrome() ? 0x0030 : 0x0020;
}

void Console::Reset() {
  winLeft_ = 1;
  winTop_ = 1;
  winRight_ = kScreenCols;
  winBottom_ = kScreenRows;
  curCol_ = 1;
  curRow_ = 1;
  attr_ = 0x07;
  insert_ = false;
  checkBreak_ = true;
  pendingExtended_ = false;
  endReads_ = 0;
}

void Console::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  winLeft_ = left;
  winTop_ = top;
  winRight_ = right;
  winBottom_ = bottom;
  curCol_ = left;
  curRow_ = top;
  if (observer_) observer_->Moved();
}

void Console::GotoXY(int col, int row) {
  // With a window of columns 10 to 20, col 11 gives column 20 and is taken; col 12 gives 21 and is
  // ignored.
  const int c = winLeft_ + col - 1;
  const int r = winTop_ + row - 1;
  if (col < 1 || row < 1 || c > winRight_ || r > winBottom_) return;
  curCol_ = c;
  curRow_ = r;
  if (observer_) observer_->Moved();
}

void Console::ClrScr() {
  // Told before the cells are blanked, so the observer can still read the old text through the
  // pointer from Attach.
  if (observer_) observer_->Clearing(winLeft_, winTop_, winRight_, winBottom_);
  for (int r = winTop_; r <= winBottom_; ++r)
    for (int c = winLeft_; c <= winRight_; ++c) {
      uint8_t* cell = mem_ + ((r - 1) * kScreenCols + (c - 1)) * 2;
      cell[0] = ' ';
      cell[1] = attr_;
    }
  curCol_ = winLeft_;
  curRow_ = winTop_;
  if (observer_) observer_->Moved();
}

void Console::ClrEol() {
  if (observer_) observer_->ClearingEol(curCol_, winRight_, curRow_);
  for (int c = curCol_; c <= winRight_; ++c) {
    uint8_t* cell = mem_ + ((curRow_ - 1) * kScreenCols + (c - 1)) * 2;
    cell[0] = ' ';
    cell[1] = attr_;
  }
}

void Console::TextColor(int color) {
  // Bit 7, the blink bit, comes from color too: 0x17 with color 14 becomes 0x1E, and a blink set
  // earlier is lost.
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (color & 0x8F));
}

void Console::TextBackground(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void Console::Scroll() {
  if (observer_) observer_->Scrolling(winLeft_, winTop_, winRight_, winBottom_);
  // Rows are copied from the top down, so each is read before it is overwritten. A one-row window
  // copies nothing and is just blanked.
  for (int r = winTop_; r < winBottom_; ++r)
    std::memmove(mem_ + ((r - 1) * kScreenCols + (winLeft_ - 1)) * 2,
                 mem_ + (r * kScreenCols + (winLeft_ - 1)) * 2,
                 static_cast<size_t>(winRight_ - winLeft_ + 1) * 2);
  for (int c = winLeft_; c <= winRight_; ++c) {
    uint8_t* cell = mem_ + ((winBottom_ - 1) * kScreenCols + (c - 1)) * 2;
    cell[0] = ' ';
    cell[1] = attr_;
  }
}

void Console::NewLine() {
  if (curRow_ < winBottom_)
    ++curRow_;
  else
    Scroll();
}

void Console::WriteChar(uint8_t ch) {
  backend_->Wrote(ch);
  if (observer_) observer_->WroteAt(ch, curCol_, curRow_);
  switch (ch) {
    case 7:
      backend_->Bell();
      return;
    case 8:
      if (curCol_ > winLeft_) --curCol_;
      return;
    case 10:
      NewLine();
      return;
    case 13:
      curCol_ = winLeft_;
      return;
    default:
      break;
  }
  uint8_t* cell = mem_ + ((curRow_ - 1) * kScreenCols + (curCol_ - 1)) * 2;
  cell[0] = ch;
  cell[1] = attr_;
  // The wrap happens at once, so the cursor never rests beyond the right edge, and filling the
  // window's last cell scrolls it immediately.
  if (++curCol_ > winRight_) {
    curCol_ = winLeft_;
    NewLine();
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  WriteChar(13);
  WriteChar(10);
}

// For the four control bytes WriteChar is given a space, so the backend and the observer are told
// of a space, not of the byte.
void Console::WriteGlyphs(std::string_view text) {
  for (char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    if (ch != 7 && ch != 8 && ch != 10 && ch != 13) {
      WriteChar(ch);
      continue;
    }
    uint8_t* cell = mem_ + ((curRow_ - 1) * kScreenCols + (curCol_ - 1)) * 2;
    WriteChar(' ');  // moves the cursor as any character does
    cell[0] = ch;
  }
}

void Console::Bell() {
  WriteChar(7);
}

void Console::Pull(int64_t timeoutMs) {
  raw_.clear();
  backend_->ReadInput(timeoutMs, raw_);
  for (uint8_t b : raw_) {
    // Tested first, so a scan code is never taken for Ctrl-C. The flag outlives the call, so a
    // pair may arrive in two reads: 0, then 82, flips Insert and queues both bytes.
    if (pendingExtended_) {
      pendingExtended_ = false;
      if (b == key::kIns) insert_ = !insert_;
    } else if (b == key::kExtended) {
      pendingExtended_ = true;
    } else if (b == key::kCtrlC && checkBreak_) {
      Flush();
      if (endHandler_) endHandler_(ConsoleEnd::kBreak);
      // If the handler returns, or there is none, the break byte is not queued.
      continue;
    }
    keys_.push_back(b);
  }
}

bool Console::KeyPressed() {
  if (!keys_.empty()) return true;
  Flush();
  Pull(0);
  return !keys_.empty();
}

bool Console::WaitForKey(int64_t ms) {
  if (!keys_.empty()) return true;
  Flush();
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  for (;;) {
    int64_t left = -1;
    if (ms >= 0) {
      // Worked out anew each turn, as Pull can return early without a key: with ms 500 and 200
      // gone, 300 are left.
      left = ms - (clock.MonotonicMs() - start);
      if (left < 0) left = 0;
    }
    Pull(left);
    if (!keys_.empty()) return true;
    if (proc::TakeKeyWake()) return false;  // woken for something other than a key
    if (ms >= 0 && clock.MonotonicMs() - start >= ms) return false;
    if (backend_->InputEnded()) {
      // Nothing more will come: let the rest of the wait pass on the clock.
      if (ms < 0) return false;
      const int64_t rest = ms - (clock.MonotonicMs() - start);
      if (rest > 0) clock.SleepMs(rest);
      return false;
    }
  }
}

uint8_t Console::ReadKey() {
  if (keys_.empty() && !WaitForKey(-1)) {
    // The handler is first called on the 101st such read in a row; a real key starts the count
    // again.
    if (++endReads_ > kMaxReadsAfterEnd && endHandler_) endHandler_(ConsoleEnd::kInputEnded);
    return key::kEsc;
  }
  endReads_ = 0;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void Console::Delay(int64_t ms) {
  Flush();
  GetClock().SleepMs(ms);
}

void Console::Flush() {
  backend_->Present(mem_, curCol_, curRow_);
}

Console& Con() {
  if (!g_console) {
    static Console fallback(std::make_unique<HeadlessBackend>());
    SetConsole(&fallback);
  }
  return *g_console;
}

void SetConsole(Console* console) {
  g_console = console;
  // The hook holds a bare pointer, so a console must be uninstalled before it dies, as the
  // destructor does.
  SetPauseHook(console ? std::function<void()>([console] { console->Flush(); }) : nullptr);
}

}  // namespace platform
