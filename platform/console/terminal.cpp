// The terminal backend: shows the 80x25 screen memory on the process's terminal through
// ncursesw and turns the terminal's keys into DOS key bytes.
//
// ncurses does the output only (it knows every terminal's escape codes and sends just the
// cells that changed); the keys are read from the terminal in raw mode and decoded by our own
// KeyDecoder, so that pasted keys keep their order, a lone ESC acts at once and waits block
// in poll().
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console/backends.h"
#include "platform/console/keys.h"
#include "platform/cp437.h"
#include "platform/fdio.h"
#include "platform/program.h"

// term.h defines these as macros for terminfo capabilities; our code does not use them by name.
#undef lines
#undef columns

namespace platform {
namespace {

constexpr char kEnlarge[] = "Please enlarge the terminal to 80x25";
// A terminal of 24 rows shows the 25-row screen through a window of 24 rows (the viewport).
constexpr int kViewRows = kScreenRows - 1;
// How long a terminal is given to take the size asked for.
constexpr int64_t kResizeWaitMs = 200;

// DOS colours are in BGR order (1 blue, 4 red), curses ones in RGB order (1 red, 4 blue).
constexpr short kDosToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char* Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// A code page 437 byte in the terminal's line-drawing set, or in ASCII.
chtype AcsFor(uint8_t ch) {
  switch (ShapeOf(ch)) {
    case Cp437Shape::kV:
      return ACS_VLINE;
    case Cp437Shape::kH:
      return ACS_HLINE;
    case Cp437Shape::kUL:
      return ACS_ULCORNER;
    case Cp437Shape::kUR:
      return ACS_URCORNER;
    case Cp437Shape::kLL:
      return ACS_LLCORNER;
    case Cp437Shape::kLR:
      return ACS_LRCORNER;
    case Cp437Shape::kLT:
      return ACS_LTEE;
    case Cp437Shape::kRT:
      return ACS_RTEE;
    case Cp437Shape::kTT:
      return ACS_TTEE;
    case Cp437Shape::kBT:
      return ACS_BTEE;
    case Cp437Shape::kPlus:
      return ACS_PLUS;
    case Cp437Shape::kShade:
      return ACS_CKBOARD;
    case Cp437Shape::kBlock:
      return ACS_BLOCK;
    case Cp437Shape::kBullet:
      return ACS_BULLET;
    case Cp437Shape::kDegree:
      return ACS_DEGREE;
    case Cp437Shape::kPlusMinus:
      return ACS_PLMINUS;
    case Cp437Shape::kUp:
      return ACS_UARROW;
    case Cp437Shape::kDown:
      return ACS_DARROW;
    case Cp437Shape::kRight:
      return ACS_RARROW;
    case Cp437Shape::kLeft:
      return ACS_LARROW;
    case Cp437Shape::kNone:
      break;
  }
  if (ch >= 0x20 && ch < 0x7F) return ch;
  return ch == 0 ? ' ' : '?';
}

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(SCREEN* screen, const termios& saved, bool utf8, int in, int out, FILE* inFile,
                  FILE* outFile);
  ~TerminalBackend() override { Shutdown(); }

  void Present(const uint8_t* cells, int cursorCol, int cursorRow) override;
  void Bell() override {
    if (!done_) beep();
  }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return ended_; }
  bool Monochrome() const override { return colours_ == 0; }
  void Shutdown() override;

 private:
  void SetUpColours();
  void DefineTerminfoKeys();
  void ApplySize();
  void Draw();
  void DrawCell(int index);
  std::string SgrFor(uint8_t attr) const;
  void LeaveLastScreen();
  void HungUp();

  SCREEN* screen_;
  int in_, out_;  // the terminal's descriptors: standard input and output, or a named one
  FILE* inFile_;  // streams of our own for ncurses on a named terminal, else null
  FILE* outFile_;
  termios saved_;
  bool utf8_;
  int colours_ = 0;  // 16, 8 or 0 (monochrome attributes)
  KeyDecoder keys_;
  uint8_t cells_[kScreenBytes];  // the latest screen memory from the program
  uint8_t shown_[kScreenBytes];  // what the terminal shows
  int curCol_ = 1, curRow_ = 1;
  int shownCol_ = -1, shownRow_ = -1;
  bool dirtyAll_ = true;
  bool tooSmall_ = false;
  bool viewport_ = false;  // 24 rows: rows viewTop_ + 1 .. viewTop_ + 24 are shown
  int viewTop_ = 0;
  bool ended_ = false;   // no more keys will be read
  bool hungUp_ = false;  // the terminal is gone
  bool done_ = false;
  int64_t lastByteMs_ = 0;
};

TerminalBackend::TerminalBackend(SCREEN* screen, const termios& saved, bool utf8, int in, int out,
                                 FILE* inFile, FILE* outFile)
    : screen_(screen),
      in_(in),
      out_(out),
      inFile_(inFile),
      outFile_(outFile),
      saved_(saved),
      utf8_(utf8),
      keys_(KeyDecoder::Options{utf8 ? KeyDecoder::Charset::kUtf8 : KeyDecoder::Charset::kLatin1,
                                true, false}) {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // ncurses must not read the keyboard behind our back
  leaveok(stdscr, FALSE);
  curs_set(1);
  SetUpColours();
  DefineTerminfoKeys();
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
  }
  std::memcpy(shown_, cells_, sizeof cells_);

  // What a crash writes before the process dies: normal attributes, a visible cursor, the
  // normal screen back, and the terminal modes of before.
  std::string reset;
  for (const char* name : {"sgr0", "cnorm", "rmcup"})
    if (const char* s = Cap(name)) reset += s;
  reset += "\r\n";
  proc::SetCrashRestore(out_, &saved_, reset);
  ApplySize();
}

void TerminalBackend::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128)
    colours_ = 16;
  else if (COLORS >= 8 && COLOR_PAIRS >= 64)
    colours_ = 8;
  else
    return;
  // Pair 0 is black on black, so that every pair number is fg + colours * bg.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < colours_; ++fg) {
      const int pair = fg + colours_ * bg;
      if (pair == 0) continue;
      init_pair(static_cast<short>(pair), static_cast<short>(kDosToCurses[fg & 7] + (fg & 8)),
                kDosToCurses[bg]);
    }
}

void TerminalBackend::DefineTerminfoKeys() {
  auto define = [&](const char* cap, uint8_t scan) {
    if (const char* s = Cap(cap)) keys_.Define(s, std::string{'\0', static_cast<char>(scan)});
  };
  for (int n = 1; n <= 10; ++n) define(("kf" + std::to_string(n)).c_str(), 58 + n);
  // Terminals with ten function keys send Shift-F1..F10 as their F11..F20; xterm and its kin
  // have twelve and send the shifted keys as F13 and up.
  const char* kf13 = Cap("kf13");
  const bool tenKeys = kf13 && !std::strchr(kf13, ';');
  if (tenKeys) {
    for (int n = 1; n <= 10; ++n) define(("kf" + std::to_string(n + 10)).c_str(), 83 + n);
  } else {
    define("kf11", 133);
    define("kf12", 134);
    for (int n = 1; n <= 10; ++n) define(("kf" + std::to_string(n + 12)).c_str(), 83 + n);
  }
  define("khome", key::kHome);
  define("kcuu1", key::kUp);
  define("kpp", key::kPgUp);
  define("kcub1", key::kLeft);
  define("kcuf1", key::kRight);
  define("kend", key::kEnd);
  define("kcud1", key::kDown);
  define("knp", key::kPgDn);
  define("kich1", key::kIns);
  define("kdch1", key::kDel);
}

void TerminalBackend::ApplySize() {
  struct winsize ws;
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
  }
  const bool small = LINES < kViewRows || COLS < kScreenCols;
  tooSmall_ = small;
  viewport_ = !small && LINES < kScreenRows;
  viewTop_ = 0;
  attrset(A_NORMAL);
  bkgdset(' ' | COLOR_PAIR(colours_ ? 7 : 0));
  erase();
  clearok(curscr, TRUE);
  dirtyAll_ = true;
  if (small) {
    mvaddnstr(0, 0, kEnlarge, COLS);
    move(0, 0);
    refresh();
  }
}

std::string TerminalBackend::SgrFor(uint8_t attr) const {
  std::string s;
  if (const char* c = Cap("sgr0")) s += c;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (colours_ == 0) {
    if (bg == 7 && (fg & 7) == 0) {
      if (const char* c = Cap("rev")) s += c;
    } else if ((fg & 7) == 1) {
      if (const char* c = Cap("smul")) s += c;
    }
    if (fg & 8)
      if (const char* c = Cap("bold")) s += c;
    return s;
  }
  if (colours_ == 8 && (fg & 8))
    if (const char* c = Cap("bold")) s += c;
  if (attr & 0x80)
    if (const char* c = Cap("blink")) s += c;
  const char* setaf = Cap("setaf");
  const char* setab = Cap("setab");
  if (setaf) s += tiparm(setaf, kDosToCurses[fg & 7] + (colours_ == 16 ? (fg & 8) : 0));
  if (setab) s += tiparm(setab, kDosToCurses[bg]);
  return s;
}

void TerminalBackend::DrawCell(int index) {
  const uint8_t ch = cells_[index * 2];
  const uint8_t attr = cells_[index * 2 + 1];
  const int row = index / kScreenCols - viewTop_, col = index % kScreenCols;
  if (row < 0 || row >= kScreenRows - (viewport_ ? 1 : 0)) return;
  int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  attr_t a = A_NORMAL;
  short pair = 0;
  bool hidden = false;
  if (colours_ == 0) {
    // The monochrome adapter's reading of an attribute.
    if (bg == 7 && (fg & 7) == 0)
      a |= A_REVERSE;
    else if ((fg & 7) == 1)
      a |= A_UNDERLINE;
    else if ((fg & 7) == 0)
      hidden = true;
    if (fg & 8) a |= A_BOLD;
  } else {
    if (colours_ == 8 && (fg & 8)) {
      a |= A_BOLD;
      fg &= 7;
    }
    pair = static_cast<short>(fg + colours_ * bg);
    hidden = (fg & 7) == bg && fg < 8;  // text in its own background colour cannot be seen
  }
  if (attr & 0x80) a |= A_BLINK;
  const uint8_t shownCh = hidden ? ' ' : ch;
  if (utf8_) {
    wchar_t w[2] = {static_cast<wchar_t>(Cp437ToUnicode(shownCh)), 0};
    cchar_t cc;
    setcchar(&cc, w, a, pair, nullptr);
    mvadd_wch(row, col, &cc);
  } else {
    mvaddch(row, col, AcsFor(shownCh) | a | COLOR_PAIR(pair));
  }
}

void TerminalBackend::Draw() {
  if (done_ || tooSmall_) return;
  // The viewport shows rows 1-24, and rows 2-25 while the cursor stands on row 25.
  const int top = viewport_ && curRow_ == kScreenRows ? 1 : 0;
  if (top != viewTop_) {
    viewTop_ = top;
    dirtyAll_ = true;
  }
  bool changed = false;
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    if (!dirtyAll_ && shown_[i * 2] == cells_[i * 2] && shown_[i * 2 + 1] == cells_[i * 2 + 1])
      continue;
    DrawCell(i);
    changed = true;
  }
  if (changed) std::memcpy(shown_, cells_, sizeof cells_);
  dirtyAll_ = false;
  if (!changed && shownCol_ == curCol_ && shownRow_ == curRow_) return;
  move(curRow_ - 1 - viewTop_, curCol_ - 1);
  shownCol_ = curCol_;
  shownRow_ = curRow_;
  refresh();
}

void TerminalBackend::Present(const uint8_t* cells, int cursorCol, int cursorRow) {
  std::memcpy(cells_, cells, sizeof cells_);
  curCol_ = cursorCol < 1 ? 1 : cursorCol > kScreenCols ? kScreenCols : cursorCol;
  curRow_ = cursorRow < 1 ? 1 : cursorRow > kScreenRows ? kScreenRows : cursorRow;
  if (done_) return;
  if (proc::TakeResize()) ApplySize();
  Draw();
}

void TerminalBackend::HungUp() {
  // The terminal went away without a SIGHUP reaching us: end as for one.
  ended_ = true;
  hungUp_ = true;
  proc::EndAsOnHangup();
}

bool TerminalBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  const size_t before = out.size();
  if (ended_ || done_) return false;
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  for (;;) {
    proc::CheckTermination();
    if (proc::Terminating()) {
      ended_ = true;
      return out.size() > before;
    }
    if (proc::TakeResize()) {
      ApplySize();
      Draw();
    }
    if (proc::KeyWakePending()) return out.size() > before;
    const int64_t now = clock.MonotonicMs();
    int64_t left = -1;
    if (timeoutMs >= 0) left = std::max<int64_t>(0, timeoutMs - (now - start));
    int64_t wait = left;
    const int pend = keys_.PendingWaitMs();
    if (pend >= 0) {
      const int64_t escLeft = lastByteMs_ + pend - now;
      if (escLeft <= 0) {
        keys_.Expire(out);
        if (out.size() > before) return true;
        continue;
      }
      if (wait < 0 || escLeft < wait) wait = escLeft;
    }
    if (proc::WaitReadable(in_, wait)) {
      char buf[4096];
      const ssize_t n = read(in_, buf, sizeof buf);
      if (n > 0) {
        lastByteMs_ = clock.MonotonicMs();
        keys_.Feed(std::string_view(buf, static_cast<size_t>(n)), out);
        if (out.size() > before) return true;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      HungUp();
      return out.size() > before;
    }
    if (left == 0) return out.size() > before;
  }
}

void TerminalBackend::LeaveLastScreen() {
  // Only where the program ran on the alternate screen: elsewhere its last screen is still
  // on the terminal as it was.
  const char* smcup = Cap("smcup");
  if (!smcup || !*smcup || tooSmall_ || hungUp_) return;
  int last = curRow_ - 1;
  for (int r = kScreenRows; r > last; --r) {
    bool blank = true;
    for (int c = 0; c < kScreenCols && blank; ++c) {
      const uint8_t ch = cells_[((r - 1) * kScreenCols + c) * 2];
      const uint8_t at = cells_[((r - 1) * kScreenCols + c) * 2 + 1];
      blank = (ch == ' ' || ch == 0) && (at & 0xF0) == 0;
    }
    if (!blank) {
      last = r;
      break;
    }
  }
  std::string out;
  for (int r = 1; r <= last; ++r) {
    int end = kScreenCols;
    while (end > 0) {
      const uint8_t ch = cells_[((r - 1) * kScreenCols + end - 1) * 2];
      const uint8_t at = cells_[((r - 1) * kScreenCols + end - 1) * 2 + 1];
      if (!((ch == ' ' || ch == 0) && (at & 0xF0) == 0)) break;
      --end;
    }
    int prevAttr = -1;
    for (int c = 0; c < end; ++c) {
      const uint8_t ch = cells_[((r - 1) * kScreenCols + c) * 2];
      const uint8_t at = cells_[((r - 1) * kScreenCols + c) * 2 + 1];
      if (at != prevAttr) {
        out += SgrFor(at);
        prevAttr = at;
      }
      if (utf8_)
        AppendUtf8(out, Cp437ToUnicode(ch));
      else
        out += AsciiFor(ch);
    }
    if (const char* s = Cap("sgr0")) out += s;
    // A full row on an 80-column terminal that wraps at once has already moved on a line.
    const bool wrapped = end == kScreenCols && COLS == kScreenCols &&
                         tigetflag(const_cast<char*>("am")) > 0 &&
                         tigetflag(const_cast<char*>("xenl")) <= 0;
    out += wrapped ? "\r" : "\r\n";
  }
  WriteAll(out_, out);
}

void TerminalBackend::Shutdown() {
  if (done_) return;
  endwin();
  LeaveLastScreen();
  tcsetattr(in_, TCSADRAIN, &saved_);
  proc::ClearCrashRestore();
  delscreen(screen_);
  if (inFile_) fclose(inFile_);
  if (outFile_) fclose(outFile_);
  done_ = true;
}

// Asks a terminal smaller than 80x25 to become 25 rows high and at least 80 columns wide (the
// xterm window-size request, which xterm, VTE terminals and others honour and the rest pass
// over) and gives it a moment to do so; *ws is the size then.
void AskForFullSize(int out, struct winsize* ws) {
  const int cols = std::max<int>(ws->ws_col, kScreenCols);
  WriteAll(out, "\x1b[8;" + std::to_string(kScreenRows) + ";" + std::to_string(cols) + "t");
  Clock& clock = GetClock();
  const int64_t until = clock.MonotonicMs() + kResizeWaitMs;
  for (;;) {
    struct winsize now;
    if (ioctl(out, TIOCGWINSZ, &now) == 0) *ws = now;
    if (ws->ws_row >= kScreenRows && ws->ws_col >= kScreenCols) return;
    const int64_t left = until - clock.MonotonicMs();
    if (left <= 0) return;
    // The new size comes with a SIGWINCH, which wakes the wait.
    struct pollfd p = {proc::WakeFd(), POLLIN, 0};
    if (poll(&p, p.fd >= 0 ? 1 : 0, static_cast<int>(left)) > 0) proc::DrainWakeups();
  }
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::string* why, bool* plainWillDo) {
  return MakeTerminalBackendOn(-1, why, plainWillDo);
}

std::unique_ptr<ConsoleBackend> MakeTerminalBackendOn(int fd, std::string* why, bool* plainWillDo) {
  if (plainWillDo) *plainWillDo = false;
  auto fail = [&](std::string reason) -> std::unique_ptr<ConsoleBackend> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  auto plain = [&](std::string reason) {
    if (plainWillDo) *plainWillDo = true;
    return fail(std::move(reason));
  };
  const int in = fd >= 0 ? fd : STDIN_FILENO;
  const int out = fd >= 0 ? fd : STDOUT_FILENO;
  if (!isatty(in) || !isatty(out)) return fail("Not a terminal.");
  setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  int err = 0;
  const char* term = std::getenv("TERM");
  if (setupterm(nullptr, out, &err) != OK) {
    if (!term || !*term) return plain("TERM is not set: the terminal type is unknown.");
    return plain(std::string("Unknown terminal type \"") + term + "\": no terminfo entry for it.");
  }
  // A generic or printing terminal, or one without cursor addressing, would show the screen as
  // a garble of rows.
  const bool addressable = Cap("cup") && tigetflag(const_cast<char*>("gn")) <= 0 &&
                           tigetflag(const_cast<char*>("hc")) <= 0;
  del_curterm(cur_term);
  if (!addressable)
    return plain(std::string("The terminal \"") + (term ? term : "") +
                 "\" cannot place the cursor.");
  struct winsize ws;
  if (ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_col < kScreenCols || ws.ws_row < kScreenRows))
    AskForFullSize(out, &ws);
  if (ws.ws_row > 0 && ws.ws_col > 0 && (ws.ws_col < kScreenCols || ws.ws_row < kViewRows))
    return fail(std::string(kEnlarge) + " (it is " + std::to_string(ws.ws_col) + "x" +
                std::to_string(ws.ws_row) + ").");
  termios saved;
  if (tcgetattr(in, &saved) != 0) return fail("Cannot read the terminal's modes.");
  use_env(TRUE);
  use_tioctl(TRUE);
  // On a named terminal ncurses gets streams of its own on copies of the descriptor.
  FILE* inFile = nullptr;
  FILE* outFile = nullptr;
  if (fd >= 0) {
    const int a = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int b = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    inFile = a >= 0 ? fdopen(a, "r") : nullptr;
    outFile = b >= 0 ? fdopen(b, "w") : nullptr;
    if (!inFile || !outFile) {
      if (inFile)
        fclose(inFile);
      else if (a >= 0)
        close(a);
      if (outFile)
        fclose(outFile);
      else if (b >= 0)
        close(b);
      return fail("Cannot set up the terminal.");
    }
  }
  SCREEN* screen = newterm(nullptr, outFile ? outFile : stdout, inFile ? inFile : stdin);
  if (!screen) {
    if (inFile) fclose(inFile);
    if (outFile) fclose(outFile);
    return fail("Cannot set up the terminal.");
  }
  set_term(screen);
  // On a named terminal the backend reads and writes through its own copies, so the caller may
  // close the descriptor it gave.
  const int useIn = inFile ? fileno(inFile) : in;
  const int useOut = outFile ? fileno(outFile) : out;
  return std::make_unique<TerminalBackend>(screen, saved, utf8, useIn, useOut, inFile, outFile);
}

}  // namespace platform
