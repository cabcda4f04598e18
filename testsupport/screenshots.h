// Screen shots of a headless console: the screen as it stood each time the program took a key,
// and when the scripted keys ran out, so that a test can look at a box the program has closed
// again by the end of its run.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace testsupport {

// One screen as it was shown.
struct Shot {
  std::array<uint8_t, platform::kScreenBytes> cells{};
  int col = 1, row = 1;  // the cursor, whole screen

  // count characters from column col (1-based) of a row, code page 437.
  std::string Text(int col, int row, int count) const;
  // A row in UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  uint8_t Char(int col, int row) const { return cells[Index(col, row)]; }
  uint8_t Attr(int col, int row) const { return cells[Index(col, row) + 1]; }
  // True when the UTF-8 text appears within one row.
  bool Contains(std::string_view utf8) const;

 private:
  static size_t Index(int col, int row) {
    return static_cast<size_t>(((row - 1) * platform::kScreenCols + col - 1) * 2);
  }
};

// The headless backend (scripted keys), keeping shots.
class ShotBackend final : public platform::ConsoleBackend {
 public:
  platform::HeadlessBackend& keys() { return inner_; }
  const platform::HeadlessBackend& keys() const { return inner_; }
  // shots()[i]: the screen when the i-th key was taken.
  const std::vector<Shot>& shots() const { return shots_; }
  // The screen last shown.
  const Shot& last() const { return last_; }
  // The screen shown just before the program first asked for a key after the script was used
  // up (the program then sees ESC); captured() says whether that happened.
  const Shot& atEnd() const { return atEnd_; }
  bool captured() const { return captured_; }
  // Runs as each key is taken (with its 0-based number), before the program sees it.
  void OnKey(std::function<void(size_t)> f) { onKey_ = std::move(f); }
  // Runs action once, the first time a presented screen holds text (code page 437), as another
  // node acting while the program waits for a key.
  void WhenShown(std::string text, std::function<void()> action) {
    whenText_ = std::move(text);
    whenAction_ = std::move(action);
  }

  void Present(const uint8_t* cells, int col, int row) override;
  void Wrote(uint8_t ch) override { inner_.Wrote(ch); }
  void Bell() override { inner_.Bell(); }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return inner_.InputEnded(); }
  bool Monochrome() const override { return inner_.Monochrome(); }

 private:
  platform::HeadlessBackend inner_;
  Shot last_, atEnd_;
  bool captured_ = false;
  std::vector<Shot> shots_;
  std::function<void(size_t)> onKey_;
  std::string whenText_;
  std::function<void()> whenAction_;
};

// A console on a ShotBackend, installed as the console in force for the life of the object.
class ShotConsole {
 public:
  ShotConsole();
  ~ShotConsole();
  ShotConsole(const ShotConsole&) = delete;
  ShotConsole& operator=(const ShotConsole&) = delete;

  platform::Console& console() { return console_; }
  const platform::Console& console() const { return console_; }
  ShotBackend& backend() { return *backend_; }
  const ShotBackend& backend() const { return *backend_; }
  platform::HeadlessBackend& keys() { return backend_->keys(); }

 private:
  ShotBackend* backend_;
  platform::Console console_;
};

}  // namespace testsupport
