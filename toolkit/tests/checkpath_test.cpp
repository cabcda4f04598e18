/*
 * Runs CheckPath over a small prepared drive and compares its result, the path it hands back and
 * the directories found on the host. After the call the current drive and directory must be what
 * they were. One test walks a table of paths from the root, the other repeats the check from
 * inside a directory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dosfs.h"
#include "testsupport/coded.h"
#include "testsupport/scratchdrive.h"
#include "toolkit/text.h"

namespace {

namespace fs = std::filesystem;

class CheckPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.ok()) << drive_.why();
    dir_ = drive_.dir();
    // BBS stands for a directory that is there; AFILE, a plain file, takes a name so that no
    // directory can be made under it.
    fs::create_directory(dir_ / "BBS");
    drive_.Put("AFILE", "x");
  }
  std::string CurDir() {
    uint16_t err = 0;
    std::string d = testsupport::Coded(platform::dos::GetCurDir(0), &err);
    EXPECT_EQ(err, 0);
    return d;
  }
  testsupport::ScratchDrive drive_;
  fs::path dir_;
};

TEST_F(CheckPathTest, ExistingMissingAndImpossibleDirectories) {
  struct Case {
    const char* path;
    bool ok;
    const char* after;
    const char* hostDir;  // a directory that must exist afterwards, or nullptr
  };
  const Case cases[] = {
      {"C:\\BBS", true, "C:\\BBS\\", "BBS"},
      {"C:\\BBS\\\\", true, "C:\\BBS\\", "BBS"},
      {"c:\\bbs\\", true, "c:\\bbs\\", "BBS"},
      {"C:\\WORK", true, "C:\\WORK\\", "WORK"},     // created
      {"MESSAGE\\", true, "MESSAGE\\", "MESSAGE"},  // relative to the current directory
      {"C:\\", true, "C:\\", nullptr},              // a drive's root is there
      {"C:", true, "C:\\", nullptr},
      {"C:\\ONE\\TWO", false, "C:\\ONE\\TWO\\", nullptr},  // one level only
      {"C:\\AFILE", false, "C:\\AFILE\\", nullptr},        // a file is in the way
      {"Q:\\NODRIVE", false, "Q:\\NODRIVE\\", nullptr},    // no such drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh copy, because CheckPath rewrites its argument.
    std::string path = c.path;
    EXPECT_EQ(toolkit::CheckPath(path), c.ok);
    EXPECT_EQ(path, c.after);
    if (c.hostDir) {
      EXPECT_TRUE(fs::is_directory(dir_ / c.hostDir));
    }
    EXPECT_EQ(CurDir(), "C:\\");
    // Drives count from 0 for A, so 2 is C.
    EXPECT_EQ(platform::dos::GetDrive(), 2);
  }
  // The refused C:\ONE\TWO must not leave its parent behind.
  EXPECT_FALSE(fs::exists(dir_ / "ONE"));
}

TEST_F(CheckPathTest, CurrentDirectoryIsKept) {
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("C:\\BBS"), &err));
  std::string path = "C:\\NEW";
  EXPECT_TRUE(toolkit::CheckPath(path));
  EXPECT_EQ(CurDir(), "C:\\BBS");
  // The path is now the current directory itself.
  path = "C:\\BBS";
  EXPECT_TRUE(toolkit::CheckPath(path));
  EXPECT_EQ(CurDir(), "C:\\BBS");
  EXPECT_TRUE(fs::is_directory(dir_ / "NEW"));
}

}  // namespace
