// The headless console backend: keys come from a script, the screen is read back as text and
// attributes. Used by the tests, which run whole programs in-process.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace platform {

class HeadlessBackend final : public ConsoleBackend {
 public:
  // Keys that are there at once (after any earlier scripted keys). Bytes as ReadKey returns them.
  void Type(std::string_view keys) { TypeAfter(0, keys); }
  // Keys that arrive ms milliseconds (on the clock in force) after the previous scripted keys,
  // or after now when there are none.
  void TypeAfter(int64_t ms, std::string_view keys);
  // An extended key: 0 followed by its scan code.
  void Extended(uint8_t scan) { TypeAfter(0, std::string{'\0', static_cast<char>(scan)}); }
  void SetMonochrome(bool mono) { mono_ = mono; }
  bool Pending() const { return !script_.empty(); }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  // Everything written through the console since the start, as code page 437 bytes.
  const std::string& written() const { return written_; }

  void Present(const uint8_t* cells, int cursorCol, int cursorRow) override;
  void Wrote(uint8_t ch) override;
  void Bell() override { ++bells_; }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return script_.empty(); }
  bool Monochrome() const override { return mono_; }

 private:
  struct Entry {
    int64_t due;
    uint8_t key;
  };
  std::deque<Entry> script_;
  int64_t lastDue_ = -1;
  bool mono_ = false;
  int bells_ = 0;
  int presents_ = 0;
  std::string written_;
};

// A headless console installed for the life of the object, with a test clock installed beside
// it. Tests create one, script keys, run a program and read the screen.
class HeadlessSession {
 public:
  HeadlessSession();
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  Console& console() { return console_; }
  HeadlessBackend& keys() { return *backend_; }

 private:
  HeadlessBackend* backend_;
  Console console_;
};

// Reading the screen back.
// The 80 characters of a row (1-based), code page 437.
std::string RowText(const Console& con, int row);
// The same in UTF-8 with trailing spaces removed.
std::string RowUtf8(const Console& con, int row);
// The whole screen as 25 UTF-8 lines, trailing spaces removed, joined by '\n'.
std::string ScreenUtf8(const Console& con);
uint8_t CharAt(const Console& con, int col, int row);
uint8_t AttrAt(const Console& con, int col, int row);
// True when the UTF-8 text appears somewhere on the screen (within one row).
bool ScreenContains(const Console& con, std::string_view utf8);

}  // namespace platform
