// What the maintainer's tests share: a scratch drive C:, a help file built byte by byte, and a
// headless console whose screen shot from when the scripted keys ran out the tests look at.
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
#include "testsupport/scratchdrive.h"
#include "testsupport/screenshots.h"

namespace helpmaint::testing {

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

  std::string HostFile() const { return drive_.Host("TARNWICK.HLP"); }
  void WriteFile(const std::vector<HelpRecord>& recs, std::string_view tail = {});
  std::string FileBytes() const;
  bool FileExists() const;
  std::vector<HelpRecord> FileRecords() const;

  // Keys one millisecond apart, each read after the screen was shown. A space goes first: it is
  // the key that ends the start-up screen.
  void Keys(std::string_view keys, bool startupKey = true);
  // Keys that arrive ms milliseconds after the keys before them.
  void Later(int64_t ms, std::string_view keys) { screen_->keys().TypeAfter(ms, keys); }
  void WhenShown(std::string text, std::function<void()> action) {
    screen_->backend().WhenShown(std::move(text), std::move(action));
  }
  // Runs the program to its end and returns its exit code.
  int Run();

  // The screen when the keys ran out (the program then sees ESC at its next key read).
  std::string EndRow(int row) const;
  std::string EndScreen() const;
  uint8_t EndAttr(int col, int row) const { return screen_->backend().atEnd().Attr(col, row); }
  // The screen at the very end.
  std::string Row(int row) const { return platform::RowUtf8(screen_->console(), row); }
  platform::Console& con() { return screen_->console(); }
  int bells() { return screen_->keys().bells(); }
  const std::string& written() { return screen_->keys().written(); }
  platform::TestClock& clock() { return clock_; }
  const std::string& dir() const { return drive_.dir(); }

 private:
  testsupport::ScratchDrive drive_;
  platform::TestClock clock_;
  std::unique_ptr<testsupport::ShotConsole> screen_;
};

}  // namespace helpmaint::testing
