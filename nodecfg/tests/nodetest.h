// Test fixture for whole runs of twnodcfg: a scratch drive C:, a headless console on the test
// clock that keeps screen shots (so that a test can look at a sub-screen that is closed by the end
// of the run), and helpers to put "TWNODE.DAT" in place and read it back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nodecfg/nodefile.h"
#include "nodecfg/twnodcfg.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/cp437.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/faults.h"
#include "testsupport/scratchdrive.h"
#include "testsupport/screenshots.h"

namespace nodecfg {

using Bytes = std::vector<uint8_t>;

inline Bytes ImageBytes(const NodeRecord& r) {
  return Bytes(r.bytes().begin(), r.bytes().end());
}

// A node record as an existing BBS node would have it: the defaults, reserved bytes holding
// something (they must survive every write), a few values changed.
inline NodeRecord SampleRecord() {
  NodeRecord r =
      bbsdata::DefaultNodeRecord({"C:\\BBS\\WORK\\", "C:\\BBS\\DISPLAY\\", "C:\\BBS\\EXTNOD1\\",
                                  "C:\\BBS\\MESSAGE\\", "01-02-05"});
  for (int reserved : {2, 199, 200, 201, 202, 222, 248, 249, 250, 251, 252, 253, 254})
    r.SetU8(reserved, static_cast<uint8_t>(0xA0 + reserved % 16));
  r.SetU8(nodefield::kPagePrompt.offset, 0);
  r.SetU8(nodefield::kPrinterOn.offset, 1);
  r.setMinBaudRate(1200);
  return r;
}

using testsupport::Shot;

class NodeEditorTest : public ::testing::Test {
 protected:
  NodeEditorTest() : clock_(platform::DateTime{2026, 12, 20, 0, 12, 0, 0, 0}) {
    platform::SetClock(&clock_);
  }
  ~NodeEditorTest() override { platform::SetClock(nullptr); }

  void SetUp() override { ASSERT_TRUE(drive_.ok()) << drive_.why(); }

  std::filesystem::path Host(const std::string& name) const { return drive_.Host(name); }
  // The file with an old time stamp, so that a test can tell whether the program wrote it.
  void PutFile(const Bytes& bytes, const std::string& name = "TWNODE.DAT") {
    drive_.Put(name, bytes);
    drive_.Age(name);
  }
  bool WrittenSincePut(const std::string& name = "TWNODE.DAT") const {
    return drive_.WrittenSinceAged(name);
  }
  Bytes FileBytes(const std::string& name = "TWNODE.DAT") const { return drive_.GetBytes(name); }
  NodeRecord FileRecord() const {
    const Bytes b = FileBytes();
    NodeRecord::Image img{};
    std::copy_n(b.begin(), std::min(b.size(), img.size()), img.begin());
    return NodeRecord(img);
  }
  bool Exists(const std::string& name) const { return drive_.Exists(name); }

  // Keys arrive one after another, 50 ms apart on the test clock, so that each comes after the
  // flush before its prompt.
  void Keys(std::string_view keys) {
    for (char k : keys) screen_.keys().TypeAfter(50, std::string(1, k));
  }
  int Run(const std::vector<std::string>& args = {}) {
    return platform::RunProgram([&] { nodecfg::Run(args); });
  }
  // The screen at the end of the run, and as it was when the i-th key was taken.
  std::string Row(int row) const { return platform::RowUtf8(screen_.console(), row); }
  bool OnScreen(std::string_view text) const {
    return platform::ScreenContains(screen_.console(), text);
  }
  const Shot& Before(size_t key) const { return screen_.backend().shots().at(key); }
  size_t KeysTaken() const { return screen_.backend().shots().size(); }
  int Bells() const { return screen_.backend().keys().bells(); }
  platform::TestClock& Clock() { return clock_; }

  platform::TestClock clock_;
  testsupport::ShotConsole screen_;
  testsupport::ScratchDrive drive_;
};

}  // namespace nodecfg
