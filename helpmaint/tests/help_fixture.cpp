#include "helpmaint/tests/help_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "helpmaint/twhelp.h"
#include "platform/cp437.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace helpmaint::testing {

void CapturingBackend::Present(const uint8_t* cells, int col, int row) {
  std::copy(cells, cells + plat::kScreenBytes, last_.begin());
  inner_.Present(cells, col, row);
  if (whenAction_) {
    std::string chars;
    for (int i = 0; i < plat::kScreenBytes; i += 2) chars += static_cast<char>(cells[i]);
    if (chars.find(whenText_) != std::string::npos) {
      auto action = std::move(whenAction_);
      whenAction_ = nullptr;
      action();
    }
  }
}

bool CapturingBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  if (!inner_.Pending() && !captured_) {
    atEnd_ = last_;
    captured_ = true;
  }
  return inner_.ReadInput(timeoutMs, out);
}

std::string Ext(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

void HelpTest::SetUp() {
  char tmpl[] = "/tmp/twhelp_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  std::string why;
  ASSERT_TRUE(plat::dos::ConfigureDrives("C=" + dir_, &why)) << why;
  plat::SetClock(&clock_);
  NewSession();
}

void HelpTest::NewSession() {
  plat::SetConsole(nullptr);
  auto backend = std::make_unique<CapturingBackend>();
  backend_ = backend.get();
  console_ = std::make_unique<plat::Console>(std::move(backend));
  plat::SetConsole(console_.get());
}

void HelpTest::TearDown() {
  plat::SetConsole(nullptr);
  console_.reset();
  plat::SetClock(nullptr);
  std::error_code ec;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

void HelpTest::WriteFile(const std::vector<HelpRecord>& recs, std::string_view tail) {
  std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
  for (const HelpRecord& rec : recs) out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

std::string HelpTest::FileBytes() const {
  std::ifstream in(HostFile(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HelpTest::FileExists() const {
  return std::filesystem::exists(HostFile());
}

std::vector<HelpRecord> HelpTest::FileRecords() const {
  const std::string bytes = FileBytes();
  std::vector<HelpRecord> recs(bytes.size() / sizeof(HelpRecord));
  for (size_t i = 0; i < recs.size(); ++i)
    std::memcpy(&recs[i], bytes.data() + i * sizeof(HelpRecord), sizeof(HelpRecord));
  return recs;
}

void HelpTest::Keys(std::string_view keys, bool startupKey) {
  if (startupKey) backend_->script().TypeAfter(1, " ");
  for (char c : keys) backend_->script().TypeAfter(1, std::string_view(&c, 1));
}

int HelpTest::Run() {
  return plat::RunProgram([] { helpmaint::Run({}); });
}

std::string HelpTest::EndRow(int row) const {
  std::string s;
  const auto& cells = backend_->atEnd();
  for (int c = 0; c < plat::kScreenCols; ++c)
    s += static_cast<char>(cells[static_cast<size_t>(((row - 1) * plat::kScreenCols + c) * 2)]);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return plat::Cp437ToUtf8(s);
}

std::string HelpTest::EndScreen() const {
  std::string out;
  for (int r = 1; r <= plat::kScreenRows; ++r) out += EndRow(r) + "\n";
  return out;
}

}  // namespace helpmaint::testing
