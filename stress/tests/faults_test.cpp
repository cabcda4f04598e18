// Resource faults during every kind of save: a full file system (a small tmpfs in a mount
// namespace of the test's own, where the machine lets it make one) and a file-size limit; and
// programs started with standard descriptors closed.
#include "testsupport/faults.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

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
  for (const char* name : {"TWNODE.DAT", "TWSYSTEM.DAT", "TARNWICK.HLP", "TWMAIN.MNU", "TWFILE.MNU",
                           "TWMSG.MNU", "TWSYSOP.MNU", "TWDOOR.MNU", "TWORDER.MNU"})
    fs::copy_file(fs::path(TW_SAMPLE_DIR) / name, dir / name);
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
