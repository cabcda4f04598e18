// Resource faults during every kind of save: a full file system (a small tmpfs in a mount
// namespace of the test's own, where the machine lets it make one) and a file-size limit; and
// programs started with standard descriptors closed.
#include "testsupport/faults.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "bbsdata/noderecord.h"
#include "bbsdata/systemrecord.h"
#include "filelist/lister.h"
#include "helpmaint/helprecord.h"
#include "helpmaint/twhelp.h"
#include "menumaker/mktwmenu.h"
#include "nodecfg/twnodcfg.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "stress/tests/processes.h"
#include "syscfg/twsyscfg.h"

namespace stress {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What differs between two snapshots: the names of the files added, removed or changed.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after)
    if (!before.count(name) || before.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.push_back(name + " (gone)");
  return names;
}

// The files of a directory tree, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  return files;
}

// A 1 MiB tmpfs of the test process's own mount namespace, made once; empty with the reason when
// this machine does not let the test make one.
const fs::path& SmallTmpfs(std::string* why) {
  static std::string reason;
  static const fs::path dir = [] {
    if (unshare(CLONE_NEWNS) != 0) {
      reason = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return fs::path();
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("mounts cannot be made private: ") + std::strerror(errno);
      return fs::path();
    }
    char tmpl[] = "/tmp/twfull-XXXXXX";
    if (!mkdtemp(tmpl)) return fs::path();
    if (mount("tmpfs", tmpl, "tmpfs", 0, "size=1m") != 0) {
      reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return fs::path();
    }
    return fs::path(tmpl);
  }();
  *why = reason;
  return dir;
}

enum class Fault { kFullDisk, kSizeLimit };

struct SaveCase {
  const char* what;
  std::function<void(const fs::path&)> setUp;  // the BBS directory before the run
  std::function<void()> run;
  std::string keys;
  rlim_t sizeLimit;  // for kSizeLimit: the largest file the run may leave
  bool mustFail;     // the save needs space the fault does not give
};

class SaveFaults : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    if (GetParam() == Fault::kFullDisk) {
      std::string why;
      base_ = SmallTmpfs(&why);
      if (base_.empty()) GTEST_SKIP() << "no full file system on this machine (" << why << ")";
    } else {
      base_ = fs::temp_directory_path();
    }
    std::string name = (base_ / "twfault-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::remove(base_ / "FILLER", ec);
  }

  // Runs the case with the fault in force; the exit code.
  int RunFaulty(const SaveCase& c) {
    const platform::dos::Status mapped = platform::dos::ConfigureDrives("C=" + dir_.string());
    EXPECT_TRUE(mapped) << mapped.reason;
    platform::HeadlessSession session;
    session.keys().Type(c.keys);
    if (GetParam() == Fault::kSizeLimit) {
      testsupport::FileSizeLimit limit(c.sizeLimit);
      return platform::RunProgram(c.run);
    }
    Fill();
    const int code = platform::RunProgram(c.run);
    fs::remove(base_ / "FILLER");
    return code;
  }
  // Takes every free block of the file system.
  void Fill() {
    std::ofstream f(base_ / "FILLER", std::ios::binary);
    const std::string block(4096, 'x');
    while (f.write(block.data(), block.size())) {
    }
  }

  fs::path base_, dir_;
};

void CopySample(const fs::path& dir) {
  for (const char* name : {"TWNODE.DAT", "TARNWICK.HLP", "TWMAIN.MNU", "TWFILE.MNU", "TWMSG.MNU",
                           "TWSYSOP.MNU", "TWDOOR.MNU", "TWORDER.MNU"})
    fs::copy_file(fs::path(TW_SAMPLE_DIR) / name, dir / name);
  // The system editor runs in the same directory here; the sample keeps the record in WORK.
  fs::copy_file(fs::path(TW_SAMPLE_DIR) / "WORK" / "TWSYSTEM.DAT", dir / "TWSYSTEM.DAT");
  fs::create_directory(dir / "DISPLAY");
}

const SaveCase kCases[] = {
    {"the node file's creation", [](const fs::path&) {}, [] { nodecfg::Run({"/C-"}); }, "y", 100,
     true},
    {"the system file's creation", [](const fs::path&) {}, [] { syscfg::Run({"/F+"}); }, "y", 100,
     true},
    // Eleven records fill the file's first 4 KiB: the twelfth needs new space.
    {"a help record's add",
     [](const fs::path& dir) {
       CopySample(dir);
       std::ofstream(dir / "TARNWICK.HLP", std::ios::binary | std::ios::app)
           << std::string(helpmaint::kHelpRecordSize, '\0');
     },
     [] { helpmaint::Run({}); }, " Aone more\r\r\r\r\r\rnQ", 11 * helpmaint::kHelpRecordSize, true},
    {"the menus over old ones",
     [](const fs::path& dir) {
       CopySample(dir);
       for (const char* m : {"MAIN10.CLR", "MAIN10.BBS", "TWDR10.RIP"})
         std::ofstream(dir / "DISPLAY" / m, std::ios::binary) << "an old menu\r\n";
     },
     [] { menumaker::Run({}); }, "10\rAA" + std::string(40, 'Y'), 300, true},
    // A record written over itself takes no new space: it goes through.
    {"the node record's write", CopySample, [] { nodecfg::Run({"/B9600"}); }, "", 4096, false},
    {"the system record's write", CopySample, [] { syscfg::Run({"/T45"}); }, "", 4096, false},
};

TEST_P(SaveFaults, FailedSaveLeavesEveryFileAsItWasAndAWrittenOneIsWhole) {
  for (const SaveCase& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.setUp(dir_);
    const auto before = Snapshot(dir_);
    const int code = RunFaulty(c);
    const auto after = Snapshot(dir_);
    if (c.mustFail) {
      EXPECT_NE(code, 0);
      // Nothing new, nothing cut, no temporary file left.
      EXPECT_EQ(Changed(before, after), std::vector<std::string>());
    } else {
      EXPECT_EQ(code, 0);
      ASSERT_EQ(after.size(), before.size());
      for (const auto& [name, bytes] : after)
        EXPECT_EQ(bytes.size(), before.at(name).size()) << name;
    }
  }
}

// A BBS with one disk area C:\\FILES of 80 small files and its listing of one entry.
struct ListingBbs {
  static constexpr int kFiles = 80;
  std::string today;
  std::string old;  // the listing before the run

  static std::string Name(int i) { return "F" + std::to_string(100 + i) + ".TXT"; }
  std::string Entry(const std::string& name) const {
    return filelist::EntryLineStart(name, 12, today) + "Description of " + name;
  }
  void SetUp(const fs::path& dir) {
    // Listed with the file's own date, 3 July 1992.
    today = filelist::FormatDate(1992, 7, 3);
    std::tm tm{};
    tm.tm_year = 92;
    tm.tm_mon = 6;
    tm.tm_mday = 3;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const time_t fileTime = mktime(&tm);
    const utimbuf times{fileTime, fileTime};
    const bbsdata::NodeRecord node = bbsdata::DefaultNodeRecord(
        {"C:\\", "C:\\DISPLAY\\", "C:\\EXTNOD1\\", "C:\\MESSAGE\\", "12-20-26"});
    bbsdata::SystemRecord sys = bbsdata::DefaultSystemRecord("12-20-26");
    sys.setConvertFileDescription(false);
    std::ofstream(dir / "TWNODE.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(node.bytes().data()), 256);
    std::ofstream(dir / "TWSYSTEM.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(sys.bytes().data()), 256);
    filelist::AreaRecord area;
    area.SetStr(filelist::AreaRecord::kName, "Files");
    area.setPath("C:\\FILES");
    std::ofstream(dir / "TWFAREA.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(area.bytes().data()), 256);
    fs::create_directories(dir / "FILES");
    fs::create_directories(dir / "DISPLAY");
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(dir / "FILES" / Name(i), std::ios::binary) << std::string(12, 'x');
      utime((dir / "FILES" / Name(i)).c_str(), &times);
    }
    for (const auto& line : filelist::ListingHeader()) old += line + "\r\n";
    old += Entry("OLD.ZIP") + "\r\n";
    std::ofstream(dir / "FILES" / "TWFILES.BBS", std::ios::binary) << old;
  }
  // Keys that add, with a typed description, every file the listing does not list yet.
  static std::string AddKeys(const std::string& listing) {
    std::string keys;
    for (int i = 0; i < kFiles; ++i)
      if (listing.find("\n" + Name(i) + " ") == std::string::npos)
        keys += "YDescription of " + Name(i) + "\r";
    return keys;
  }
  // The entry lines a listing holds behind the old text; a line that is not a whole entry of one
  // of the area's files makes the result empty.
  std::vector<std::string> NewEntries(const std::string& listing) const {
    if (!listing.starts_with(old) || !listing.ends_with("\r\n")) return {"(not whole)"};
    std::vector<std::string> names;
    std::string_view rest = std::string_view(listing).substr(old.size());
    while (!rest.empty()) {
      const size_t end = rest.find("\r\n");
      const std::string line(rest.substr(0, end));
      const std::string name = line.substr(0, std::min<size_t>(line.find(' '), line.size()));
      if (line != Entry(name)) return {"(not whole: " + line + ")"};
      names.push_back(name);
      rest.remove_prefix(end + 2);
    }
    return names;
  }
};

TEST_P(SaveFaults, ListingEndsOnAWholeLineAndCreateNewKeepsTheOldOne) {
  filelist::DizOptions diz;
  const auto lister = [&] { filelist::RunFileLister(diz); };
  {
    SCOPED_TRACE("an append that runs out of space");
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    ListingBbs bbs;
    bbs.SetUp(dir_);
    const std::string keys = "1\rFAN" + ListingBbs::AddKeys(bbs.old) + "NN";
    EXPECT_NE(RunFaulty({"append", nullptr, lister, keys, 2000, true}), 0);
    const std::string cut = ReadFile(dir_ / "FILES" / "TWFILES.BBS");
    const std::vector<std::string> first = bbs.NewEntries(cut);
    EXPECT_LT(first.size(), size_t{ListingBbs::kFiles});
    for (const auto& name : first) EXPECT_TRUE(name.starts_with("F")) << name;
    // The next append starts on its own line and lists the rest.
    const platform::dos::Status mapped = platform::dos::ConfigureDrives("C=" + dir_.string());
    ASSERT_TRUE(mapped) << mapped.reason;
    platform::HeadlessSession session;
    session.keys().Type("1\rFAN" + ListingBbs::AddKeys(cut) + "NN");
    EXPECT_EQ(platform::RunProgram(lister), 0);
    std::vector<std::string> all = bbs.NewEntries(ReadFile(dir_ / "FILES" / "TWFILES.BBS"));
    std::sort(all.begin(), all.end());
    std::vector<std::string> want;
    for (int i = 0; i < ListingBbs::kFiles; ++i) want.push_back(ListingBbs::Name(i));
    EXPECT_EQ(all, want);
  }
  {
    SCOPED_TRACE("Create New that runs out of space");
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    ListingBbs bbs;
    bbs.SetUp(dir_);
    const auto before = Snapshot(dir_);
    const std::string keys = "1\rFCN" + ListingBbs::AddKeys("") + "N";
    EXPECT_NE(RunFaulty({"create new", nullptr, lister, keys, 2000, true}), 0);
    // The old listing whole, nothing else new, no temporary file left.
    EXPECT_EQ(Changed(before, Snapshot(dir_)), std::vector<std::string>());
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaults, ::testing::Values(Fault::kFullDisk, Fault::kSizeLimit),
                         [](const auto& info) {
                           return info.param == Fault::kFullDisk ? "FullDisk" : "SizeLimit";
                         });

// Started with standard input, output or all three closed, each program ends as at the end of its
// input, and leaves the BBS's files as they were.
TEST(ClosedDescriptors, EveryProgramEndsAndLeavesTheFiles) {
  char tmpl[] = "/tmp/twclosed-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  CopySample(dir);
  const auto before = Snapshot(dir);
  const std::string bin = TW_BINARY_DIR;
  const std::string programs[] = {bin + "/nodecfg/twnodcfg", bin + "/syscfg/twsyscfg",
                                  bin + "/helpmaint/twhelp", bin + "/menumaker/mktwmenu"};
  for (const std::string& program : programs) {
    for (const int closed : {1, 2, 7}) {
      SCOPED_TRACE(program + " with descriptors " + std::to_string(closed) + " closed");
      const RunEnd end = RunOnce(dir, {program}, "", -1, closed);
      EXPECT_FALSE(end.hung);
      EXPECT_TRUE(EndedWell(end)) << end.status;
      EXPECT_EQ(Changed(before, Snapshot(dir)), std::vector<std::string>());
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace stress
