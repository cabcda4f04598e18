// Test fixture for whole runs of mktwfbbs: a scratch drive C: with the node record
// (work files C:\WORK\, display files C:\DISPLAY\), the system record and "TWFAREA.DAT", a
// headless console on a test clock, and helpers for files, dates and archives made with Debian's
// zip.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/noderecord.h"
#include "bbsdata/systemrecord.h"
#include "filelist/lister.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/scratchdrive.h"

namespace filelist {

struct AreaDef {
  std::string name;
  std::string path;
  bool cdRom = false;
};

inline std::string AreaImage(const AreaDef& a) {
  AreaRecord r;
  r.SetStr(AreaRecord::kName, a.name);
  r.SetStr(AreaRecord::kPath, a.path);
  r.SetU8(AreaRecord::kCdRom, a.cdRom ? 1 : 0);
  return std::string(reinterpret_cast<const char*>(r.bytes().data()), r.bytes().size());
}

class ListerTest : public ::testing::Test {
 public:
  ListerTest()
      : clock_(platform::DateTime{2026, 12, 20, 0, 12, 0, 0, 0}),
        backend_(new platform::HeadlessBackend),
        console_(std::unique_ptr<platform::ConsoleBackend>(backend_)) {
    platform::SetClock(&clock_);
    platform::SetConsole(&console_);
  }
  ~ListerTest() override {
    platform::SetConsole(nullptr);
    platform::SetClock(nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(drive_.ok()) << drive_.why();
    dir_ = drive_.dir();
    for (const char* d : {"WORK", "DISPLAY", "FILES"}) std::filesystem::create_directory(dir_ / d);
    node_ = bbsdata::DefaultNodeRecord(
        {"C:\\WORK\\", "C:\\DISPLAY\\", "C:\\EXTNOD1\\", "C:\\MESSAGE\\", "12-20-26"});
    sys_ = bbsdata::DefaultSystemRecord("12-20-26");
    sys_.setConvertFileDescription(false);
    PutRecords();
    diz_ = DizOptionsFromEnvironment();
    diz_.allKinds = false;
  }
  void PutRecords() {
    Put("TWNODE.DAT", std::string(reinterpret_cast<const char*>(node_.bytes().data()), 256));
    Put("WORK/TWSYSTEM.DAT", std::string(reinterpret_cast<const char*>(sys_.bytes().data()), 256));
  }
  void PutAreas(const std::vector<AreaDef>& areas) {
    std::string all;
    for (const auto& a : areas) all += AreaImage(a);
    Put("TWFAREA.DAT", all);
  }

  std::filesystem::path Host(const std::string& rel) const { return dir_ / rel; }
  void Put(const std::string& rel, std::string_view bytes) { drive_.Put(rel, bytes); }
  std::string Get(const std::string& rel) const { return drive_.Get(rel); }
  bool Exists(const std::string& rel) const { return drive_.Exists(rel); }
  // A file of the given size (sparse) with the given modification date.
  void PutSized(const std::string& rel, int64_t size, int y = 1992, int m = 7, int d = 3) {
    Put(rel, "");
    std::filesystem::resize_file(Host(rel), static_cast<uintmax_t>(size));
    SetDate(rel, y, m, d);
  }
  void SetDate(const std::string& rel, int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    utimbuf times{t, t};
    utime(Host(rel).c_str(), &times);
  }
  // Runs a shell command line of the test (making fixtures); true when it ended with 0.
  static bool Sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
  // A ZIP archive made with zip from the given members (path inside the archive, content);
  // extra are zip's options.
  void Zip(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& members,
           const std::string& extra = "") {
    const std::filesystem::path src = dir_ / ".zipsrc";
    std::filesystem::remove_all(src);
    std::string names;
    for (const auto& [name, content] : members) {
      std::filesystem::create_directories((src / name).parent_path());
      std::ofstream(src / name, std::ios::binary) << content;
      names += " '" + name + "'";
    }
    std::filesystem::create_directories(Host(rel).parent_path());
    ASSERT_TRUE(Sh("cd '" + src.string() + "' && zip -q -X " + extra + " '" + Host(rel).string() +
                   "'" + names));
    std::filesystem::remove_all(src);
  }

  // Keys arrive one after another, 50 ms apart on the test clock, so that each comes after the
  // prompt that reads it.
  void Keys(std::string_view keys) {
    for (char k : keys) backend_->TypeAfter(50, std::string(1, k));
  }
  int Run() {
    return platform::RunProgram([&] { RunFileLister(diz_); });
  }
  bool OnScreen(std::string_view text) const { return platform::ScreenContains(console_, text); }
  // Everything written to the console during the run, in code page 437.
  const std::string& Written() const { return backend_->written(); }
  bool WasWritten(std::string_view text) const { return Written().find(text) != std::string::npos; }
  int Bells() const { return backend_->bells(); }

  platform::TestClock clock_;
  platform::HeadlessBackend* backend_;
  platform::Console console_;
  testsupport::ScratchDrive drive_;
  std::filesystem::path dir_;
  bbsdata::NodeRecord node_;
  bbsdata::SystemRecord sys_;
  DizOptions diz_;
};

// The header of a new listing followed by the given entry lines, each ended by CR LF.
// The header comes from the fixture data/header.bbs, made from the listing format's table.
inline std::string ListingWith(const std::vector<std::string>& entries) {
  std::ifstream in(std::string(TW_FILELIST_DATA) + "/header.bbs", std::ios::binary);
  std::string out(std::istreambuf_iterator<char>(in), {});
  for (const auto& l : entries) out += l + "\r\n";
  return out;
}

}  // namespace filelist
