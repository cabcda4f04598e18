// Test fixture for whole runs of twnodcfg: a scratch directory as drive C:, a headless console on
// the test clock that also keeps the screen as it was each time a key was taken (so that a test
// can look at a sub-screen that is closed by the end of the run), and helpers to put
// "TWNODE.DAT" in place and read it back.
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
  r.SetU8(nodeoff::kPagePrompt, 0);
  r.SetU8(nodeoff::kPrinterOn, 1);
  r.setMinBaudRate(1200);
  return r;
}

// One screen as it was shown.
struct Shot {
  std::array<uint8_t, plat::kScreenBytes> cells{};
  int col = 1, row = 1;
  // Row text in UTF-8, trailing spaces removed.
  std::string Row(int r) const {
    std::string s;
    for (int c = 0; c < plat::kScreenCols; ++c)
      s += static_cast<char>(cells[((r - 1) * plat::kScreenCols + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return plat::Cp437ToUtf8(s);
  }
  // count characters from column col (1-based) of a row, code page 437.
  std::string Text(int col, int r, int count) const {
    std::string s;
    for (int c = col; c < col + count && c <= plat::kScreenCols; ++c)
      s += static_cast<char>(cells[((r - 1) * plat::kScreenCols + c - 1) * 2]);
    return s;
  }
  uint8_t Attr(int col, int r) const {
    return cells[((r - 1) * plat::kScreenCols + col - 1) * 2 + 1];
  }
};

// The headless backend, keeping the last shown screen at the moment each key is handed over.
class ShotBackend final : public plat::ConsoleBackend {
 public:
  plat::HeadlessBackend inner;
  std::vector<Shot> shots;  // shots[i]: the screen when the i-th key was taken
  Shot last;

  void Present(const uint8_t* cells, int col, int row) override {
    std::copy(cells, cells + plat::kScreenBytes, last.cells.begin());
    last.col = col;
    last.row = row;
    inner.Present(cells, col, row);
  }
  void Wrote(uint8_t ch) override { inner.Wrote(ch); }
  void Bell() override { inner.Bell(); }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override {
    const size_t before = out.size();
    const bool any = inner.ReadInput(timeoutMs, out);
    for (size_t i = before; i < out.size(); ++i) shots.push_back(last);
    return any;
  }
  bool InputEnded() const override { return inner.InputEnded(); }
};

class NodeEditorTest : public ::testing::Test {
 protected:
  NodeEditorTest()
      : clock_(plat::DateTime{2026, 12, 20, 0, 12, 0, 0, 0}),
        backend_(new ShotBackend),
        console_(std::unique_ptr<plat::ConsoleBackend>(backend_)) {
    plat::SetClock(&clock_);
    plat::SetConsole(&console_);
  }
  ~NodeEditorTest() override {
    plat::SetConsole(nullptr);
    plat::SetClock(nullptr);
  }

  void SetUp() override {
    char tmpl[] = "/tmp/twnodcfg-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(plat::dos::ConfigureDrives("C=" + dir_.string()));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path Host(const std::string& name) const { return dir_ / name; }
  void PutFile(const Bytes& bytes, const std::string& name = "TWNODE.DAT") {
    std::ofstream out(Host(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // An old time stamp, so that a test can tell whether the program wrote the file.
    std::filesystem::last_write_time(
        Host(name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  }
  bool WrittenSincePut(const std::string& name = "TWNODE.DAT") const {
    return std::filesystem::last_write_time(Host(name)) >
           std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  }
  Bytes FileBytes(const std::string& name = "TWNODE.DAT") const {
    std::ifstream in(Host(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  NodeRecord FileRecord() const {
    const Bytes b = FileBytes();
    NodeRecord::Image img{};
    std::copy_n(b.begin(), std::min(b.size(), img.size()), img.begin());
    return NodeRecord(img);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Host(name)); }

  // Keys arrive one after another, 50 ms apart on the test clock, so that each comes after the
  // flush before its prompt.
  void Keys(std::string_view keys) {
    for (char k : keys) backend_->inner.TypeAfter(50, std::string(1, k));
  }
  int Run(const std::vector<std::string>& args = {}) {
    return plat::RunProgram([&] { nodecfg::Run(args); });
  }
  // The screen at the end of the run, and as it was when the i-th key was taken.
  std::string Row(int row) const { return plat::RowUtf8(console_, row); }
  bool OnScreen(std::string_view text) const { return plat::ScreenContains(console_, text); }
  const Shot& Before(size_t key) const { return backend_->shots.at(key); }
  size_t KeysTaken() const { return backend_->shots.size(); }
  int Bells() const { return backend_->inner.bells(); }
  plat::TestClock& Clock() { return clock_; }

  plat::TestClock clock_;
  ShotBackend* backend_;
  plat::Console console_;
  std::filesystem::path dir_;
};

}  // namespace nodecfg
