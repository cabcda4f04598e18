/*
 * Sets up and reads back what a test run leaves behind. SetUp installs the test clock and a
 * console, WriteFile and Keys then prepare the input, and Run plays the program to its end. The
 * file is read and written on the host side, past the program's own file code.
 */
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

std::string Ext(uint8_t scan) {
  // Built from a list of characters, because a C string would end at the leading zero.
  return std::string{'\0', static_cast<char>(scan)};
}

void HelpTest::SetUp() {
  ASSERT_TRUE(drive_.ok()) << drive_.why();
  platform::SetClock(&clock_);
  NewSession();
}

void HelpTest::NewSession() {
  screen_.reset();  // one console at a time: it uninstalls itself when it goes
  screen_ = std::make_unique<testsupport::ShotConsole>();
}

void HelpTest::TearDown() {
  screen_.reset();
  // The clock is a member of the fixture, so it must be uninstalled before it is destroyed.
  platform::SetClock(nullptr);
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
  // The division drops a torn tail: 1198 bytes give 3 records, and the last 100 bytes are left
  // out.
  std::vector<HelpRecord> recs(bytes.size() / sizeof(HelpRecord));
  for (size_t i = 0; i < recs.size(); ++i)
    std::memcpy(&recs[i], bytes.data() + i * sizeof(HelpRecord), sizeof(HelpRecord));
  return recs;
}

void HelpTest::Keys(std::string_view keys, bool startupKey) {
  if (startupKey) screen_->keys().TypeAfter(1, " ");
  for (char c : keys) screen_->keys().TypeAfter(1, std::string_view(&c, 1));
}

int HelpTest::Run() {
  return platform::RunProgram([] { helpmaint::Run({}); });
}

std::string HelpTest::EndRow(int row) const {
  return screen_->backend().atEnd().Row(row);
}

std::string HelpTest::EndScreen() const {
  std::string out;
  for (int r = 1; r <= platform::kScreenRows; ++r) out += EndRow(r) + "\n";
  return out;
}

}  // namespace helpmaint::testing
