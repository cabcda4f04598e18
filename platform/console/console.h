// The 80x25 text console that stands in for the DOS screen and keyboard.
//
// The screen is a block of 4000 bytes: 80 x 25 cells of (code page 437 character, attribute),
// row after row, exactly as DOS text-mode screen memory. Programs may read and write it directly
// (Memory()); whatever is in it is what the backend shows at the next Flush. All the CRT-style
// calls (window, cursor, colours, writing with wrap and scroll) work on that memory.
//
// Keys come in as DOS delivers them to ReadKey: one byte per key, extended keys as 0 followed by
// the scan code. The Insert state flips when an Ins key arrives, as the BIOS flag does.
//
// A backend shows the screen and supplies keys: the terminal (ncursesw), the plain stream (no
// terminal: text lines out, stdin bytes in) and the headless one used by tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenCols * kScreenRows * 2;

// Key codes as ReadKey returns them. Extended keys: ReadKey gives 0, the next ReadKey the scan
// code.
namespace key {
constexpr uint8_t kExtended = 0;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
// scan codes (second byte)
constexpr uint8_t kF1 = 59;  // F1..F10 = 59..68
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
constexpr uint8_t kShiftF1 = 84;  // Shift-F1..Shift-F10 = 84..93
constexpr uint8_t kShiftF10 = 93;
}  // namespace key

// What the plain stream backend follows of the program's writing besides the cells it is shown
// (it makes lines of sequential text from it); a backend that follows it hands one out.
class ConsoleObserver {
 public:
  virtual ~ConsoleObserver() = default;
  // The console's screen memory, given once when the console takes the backend.
  virtual void Attach(const uint8_t* cells) = 0;
  // Where the character just reported by Wrote goes: the whole-screen cursor position (1-based)
  // before the character lands and the cursor moves on.
  virtual void WroteAt(uint8_t ch, int col, int row) = 0;
  // ClrEol is about to clear row `row` from column col to column right (whole screen).
  virtual void ClearingEol(int col, int right, int row) = 0;
  // The window (whole-screen columns left..right, rows top..bottom) is about to scroll up one row
  // (Scrolling) or be cleared by ClrScr (Clearing).
  virtual void Scrolling(int left, int top, int right, int bottom) = 0;
  virtual void Clearing(int left, int top, int right, int bottom) = 0;
  // The cursor was moved other than by writing (GotoXY, ClrScr, Window).
  virtual void Moved() = 0;
};

// What the console needs from the thing that shows it and types into it.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the screen memory (kScreenBytes bytes) with the cursor at (col, row), 1-based on the
  // whole screen. Called at every Flush; a backend sends only what changed.
  virtual void Present(const uint8_t* cells, int cursorCol, int cursorRow) = 0;
  // Every character the program writes through the console, before it lands in the cells
  // (control characters CR, LF, BS and BEL included).
  virtual void Wrote(uint8_t /*ch*/) {}
  virtual void Bell() {}
  // The observer of the program's writing, when the backend follows it (the plain stream's).
  virtual ConsoleObserver* Observer() { return nullptr; }
  // Waits up to timeoutMs milliseconds (negative: no limit) for input and appends the keys that
  // arrived to out, as DOS key bytes. Returns false when nothing came in time or input ended.
  virtual bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) = 0;
  // True once no more input can ever arrive (end of stdin, end of a test's script).
  virtual bool InputEnded() const { return false; }
  // Monochrome adapter (the equipment word then reports it).
  virtual bool Monochrome() const { return false; }
  // Called once when the program ends: restore the terminal, leave the last screen visible.
  virtual void Shutdown() {}
};

// What ends a program that the console sees but leaves to whoever runs the program: a break
// (Ctrl-C or Ctrl-Break with the break check on) and a program that keeps asking for keys long
// after its input ended. RunProgram's handler halts the run; with no handler a break key is
// dropped and a read after the end of input goes on answering ESC.
enum class ConsoleEnd { kBreak, kInputEnded };
using ConsoleEndHandler = std::function<void(ConsoleEnd)>;

class Console {
 public:
  explicit Console(std::unique_ptr<ConsoleBackend> backend);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen memory, kScreenBytes bytes; cell (c, r) is at ((r - 1) * 80 + (c - 1)) * 2.
  uint8_t* Memory() { return mem_; }
  const uint8_t* Memory() const { return mem_; }
  // BIOS equipment word: bits 4-5 are 30h for a monochrome adapter, 20h for 80-column colour.
  uint16_t EquipmentWord() const;

  // Text window, 1-based on the whole screen; an invalid window is ignored. Moves the cursor to
  // (1, 1) of the window.
  void Window(int left, int top, int right, int bottom);
  int WindowLeft() const { return winLeft_; }
  int WindowTop() const { return winTop_; }
  int WindowRight() const { return winRight_; }
  int WindowBottom() const { return winBottom_; }
  // Cursor, relative to the window. A position outside the window is ignored.
  void GotoXY(int col, int row);
  int WhereX() const { return curCol_ - winLeft_ + 1; }
  int WhereY() const { return curRow_ - winTop_ + 1; }
  void ClrScr();
  void ClrEol();
  // Colours: TextColor keeps the background and sets foreground 0..15 (+128 blink);
  // TextBackground keeps the foreground and sets background 0..7.
  void TextColor(int color);
  void TextBackground(int color);
  uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(uint8_t attr) { attr_ = attr; }

  // Writes code page 437 text at the cursor: CR, LF, BS and BEL act as on DOS; other bytes are
  // placed with the current attribute; the cursor wraps at the window's right edge and the
  // window scrolls up at its bottom.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);
  void WriteLn(std::string_view text = {});
  // Writes stored text (a record's field) with every byte shown as its glyph: the control bytes
  // BEL, BS, LF and CR that a damaged file may hold appear as their symbols instead of ringing
  // or moving the cursor.
  void WriteGlyphs(std::string_view text);
  void Bell();

  // Keyboard.
  bool KeyPressed();
  // Waits for a key. At the end of input (no terminal and stdin ended, or a test script used up)
  // it returns ESC, so that menus leave; a program that keeps asking after that is halted.
  uint8_t ReadKey();
  // Waits at most ms milliseconds for a key, blocking in the OS; true when a key is pending.
  bool WaitForKey(int64_t ms);
  void Delay(int64_t ms);
  // BIOS keyboard flags byte; bit 7 is the Insert state.
  uint8_t KeyboardFlags() const { return insert_ ? 0x80 : 0x00; }
  bool InsertOn() const { return insert_; }
  void SetInsert(bool on) { insert_ = on; }
  // Ctrl-Break check: on, a Ctrl-C or Ctrl-Break is reported as a break (RunProgram ends the
  // program with exit code 255); off, Ctrl-C is an ordinary key (3).
  void SetCheckBreak(bool on) { checkBreak_ = on; }
  // Where a break and the end of input are reported (see ConsoleEnd).
  void SetEndHandler(ConsoleEndHandler handler) { endHandler_ = std::move(handler); }

  // Shows the screen now. Called by every key wait and delay, and at the end of the program.
  void Flush();
  ConsoleBackend& Backend() { return *backend_; }
  // Puts the console back into its start state (whole-screen window, light grey on black,
  // cursor home, insert off, break check on); the screen contents stay.
  void Reset();

 private:
  void Scroll();
  void NewLine();
  void Pull(int64_t timeoutMs);

  std::unique_ptr<ConsoleBackend> backend_;
  ConsoleObserver* observer_ = nullptr;  // the backend's, when it has one
  ConsoleEndHandler endHandler_;
  uint8_t mem_[kScreenBytes];
  int winLeft_ = 1, winTop_ = 1, winRight_ = kScreenCols, winBottom_ = kScreenRows;
  int curCol_ = 1, curRow_ = 1;  // absolute
  uint8_t attr_ = 0x07;
  bool insert_ = false;
  bool checkBreak_ = true;
  bool pendingExtended_ = false;  // the previous key byte was the 0 of an extended key
  int endReads_ = 0;
  std::deque<uint8_t> keys_;
  std::deque<uint8_t> raw_;
};

// The console in force. Programs use this; the mains and tests install one.
Console& Con();
// Installs a console (the caller keeps ownership); nullptr installs a headless default.
void SetConsole(Console* console);

}  // namespace platform
