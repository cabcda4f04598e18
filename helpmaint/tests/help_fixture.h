// What the maintainer's tests share: a scratch drive C:, a help file built byte by byte, and a
// headless console that keeps the screen as it stood when the scripted keys ran out.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helpmaint/helprecord.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace helpmaint::testing {

// A headless backend that also keeps a copy of the screen presented just before the program
// first asked for a key after the script was used up.
class CapturingBackend final : public plat::ConsoleBackend {
 public:
  plat::HeadlessBackend& script() { return inner_; }
  const std::array<uint8_t, plat::kScreenBytes>& atEnd() const { return atEnd_; }
  // Runs action once, the first time a presented screen holds text (another node acting while
  // the program waits for a key).
  void WhenShown(std::string text, std::function<void()> action) {
    whenText_ = std::move(text);
    whenAction_ = std::move(action);
  }
  bool captured() const { return captured_; }

  void Present(const uint8_t* cells, int col, int row) override;
  void Wrote(uint8_t ch) override { inner_.Wrote(ch); }
  void Bell() override { inner_.Bell(); }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return inner_.InputEnded(); }

 private:
  plat::HeadlessBackend inner_;
  std::array<uint8_t, plat::kScreenBytes> last_{};
  std::array<uint8_t, plat::kScreenBytes> atEnd_{};
  bool captured_ = false;
  std::string whenText_;
  std::function<void()> whenAction_;
};

// Extended keys as the console delivers them.
std::string Ext(uint8_t scan);

// A help record from six texts (shorter lists leave the rest empty).
inline HelpRecord Record(const std::vector<std::string>& lines) {
  HelpRecord rec{};
  for (int n = 1; n <= kHelpLinesPerRecord; ++n)
    SetLineText(LineOf(rec, n), n <= static_cast<int>(lines.size()) ? lines[n - 1] : "");
  return rec;
}
// n records whose first line names their number ("Text of record 7").
inline std::vector<HelpRecord> Numbered(int n) {
  std::vector<HelpRecord> recs;
  for (int i = 1; i <= n; ++i) recs.push_back(Record({"Text of record " + std::to_string(i)}));
  return recs;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh console and script for another run in the same test (the files stay).
  void NewSession();

  std::string HostFile() const { return dir_ + "/TARNWICK.HLP"; }
  void WriteFile(const std::vector<HelpRecord>& recs, std::string_view tail = {});
  std::string FileBytes() const;
  bool FileExists() const;
  std::vector<HelpRecord> FileRecords() const;

  // Keys one millisecond apart, each read after the screen was shown. A space goes first: it is
  // the key that ends the start-up screen.
  void Keys(std::string_view keys, bool startupKey = true);
  // Keys that arrive ms milliseconds after the keys before them.
  void Later(int64_t ms, std::string_view keys) { backend_->script().TypeAfter(ms, keys); }
  void WhenShown(std::string text, std::function<void()> action) {
    backend_->WhenShown(std::move(text), std::move(action));
  }
  // Runs the program to its end and returns its exit code.
  int Run();

  // The screen when the keys ran out (the program then sees ESC at its next key read).
  std::string EndRow(int row) const;
  std::string EndScreen() const;
  uint8_t EndAttr(int col, int row) const {
    return backend_
        ->atEnd()[static_cast<size_t>(((row - 1) * plat::kScreenCols + col - 1) * 2 + 1)];
  }
  // The screen at the very end.
  std::string Row(int row) const { return plat::RowUtf8(*console_, row); }
  plat::Console& con() { return *console_; }
  int bells() { return backend_->script().bells(); }
  const std::string& written() { return backend_->script().written(); }
  plat::TestClock& clock() { return clock_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  plat::TestClock clock_;
  CapturingBackend* backend_ = nullptr;
  std::unique_ptr<plat::Console> console_;
};

}  // namespace helpmaint::testing
