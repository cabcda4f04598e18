#include "menumaker/mktwmenu.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "menumaker/tests/fixture.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"
#include "testsupport/faults.h"
#include "testsupport/hookclock.h"
#include "testsupport/scratchdrive.h"

namespace menumaker {
namespace {

namespace fs = std::filesystem;
using test::DataPath;
using test::ExpectedFile;
using test::ReadBytes;

std::string Ext(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

// A scratch BBS directory as drive C:, with the test definition files.
class MenuMakerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.ok()) << drive_.why();
    dir_ = drive_.dir();
    CopyDefinitions();
  }
  void CopyDefinitions() {
    for (const char* name : {"TWMAIN.MNU", "TWDOOR.MNU", "TWORDER.MNU"})
      fs::copy_file(DataPath(std::string("defs/") + name), dir_ + "/" + name);
    // The other section menus share the main menu's lines.
    for (const char* name : {"TWFILE.MNU", "TWMSG.MNU", "TWSYSOP.MNU"})
      fs::copy_file(DataPath("defs/TWMAIN.MNU"), dir_ + "/" + name);
  }

  // Runs the program with the keys; returns the exit code. With clock set, the program runs on it
  // instead of the session's.
  int Run(const std::string& keys, platform::Clock* clock = nullptr,
          const std::vector<std::string>& args = {}) {
    session_.reset();  // one session at a time: a session uninstalls its console when it goes
    session_ = std::make_unique<platform::HeadlessSession>();
    session_->keys().Type(keys);
    if (clock) platform::SetClock(clock);
    return platform::RunProgram([&] { menumaker::Run(args); });
  }
  // An unattended run with these arguments and no keys at all.
  int RunUnattended(const std::vector<std::string>& args) { return Run("", nullptr, args); }
  // The files of the directory but the definition files and the node record.
  std::vector<std::string> MadeFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && e.path().extension() != ".MNU" && name != "TWNODE.DAT")
        names.push_back(fs::relative(e.path(), dir_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Screen() const { return platform::ScreenUtf8(session_->console()); }
  bool OnScreen(std::string_view text) const {
    return platform::ScreenContains(session_->console(), text);
  }
  const std::string& Written() const { return session_->keys().written(); }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  bool Exists(const std::string& rel) const { return fs::exists(Path(rel)); }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
  void WriteNodeRecord(const std::string& work, const std::string& display, size_t size = 256) {
    std::string rec(256, '\0');
    rec[18] = static_cast<char>(work.size());
    rec.replace(19, work.size(), work);
    rec[47] = static_cast<char>(display.size());
    rec.replace(48, display.size(), display);
    rec.resize(size);
    Put("TWNODE.DAT", rec);
  }
  // The names in the order the program reported creating them.
  std::vector<std::string> Created() const {
    std::vector<std::string> names;
    const std::string& w = Written();
    for (size_t at = w.find("Creating "); at != std::string::npos;
         at = w.find("Creating ", at + 1)) {
      size_t end = w.find("! ", at);
      names.push_back(w.substr(at + 9, end - at - 9));
    }
    return names;
  }

  testsupport::ScratchDrive drive_;
  std::string dir_;
  std::unique_ptr<platform::HeadlessSession> session_;
};

const std::string kEsc = "\x1b";

TEST_F(MenuMakerRun, AllMenusOfAllRenditionsInTheFixedOrder) {
  // Accept C:\ at the path prompt, level 10, all renditions, all menus, sysop menus yes.
  EXPECT_EQ(Run("\r10\rAAyyy" + kEsc), 0);
  const std::vector<std::string> order = {
      "MAIN10.CLR", "FILE10.CLR",  "MSG10.CLR",  "SOP10.CLR",   "MAIN10.BBS", "FILE10.BBS",
      "MSG10.BBS",  "SOP10.BBS",   "MAIN10.RIP", "FILE10.RIP",  "MSG10.RIP",  "SOP10.RIP",
      "TWDR10.BBS", "TWORD10.BBS", "TWDR10.CLR", "TWORD10.CLR", "TWDR10.RIP", "TWORD10.RIP"};
  EXPECT_EQ(Created(), order);
  for (const char* name : {"MAIN10.BBS", "MAIN10.CLR", "MAIN10.RIP", "TWDR10.BBS", "TWDR10.CLR",
                           "TWDR10.RIP", "TWORD10.BBS", "TWORD10.CLR", "TWORD10.RIP"}) {
    EXPECT_EQ(ReadBytes(Path(name)),
              ExpectedFile(DataPath(std::string("expected/") + name + ".txt")))
        << name;
  }
  EXPECT_NE(Written().find("Finished! "), std::string::npos);
  // The closing screen after ESC at the level prompt.
  EXPECT_TRUE(OnScreen("TARNWICK Menu Maker - Beta Version 1.5"));
}

TEST_F(MenuMakerRun, TitleBoxAndPrompts) {
  // An unusable typed path ends the run without the closing screen.
  EXPECT_EQ(Run("\b\b\bq\r"), 0);
  const platform::Console& con = session_->console();
  EXPECT_EQ(platform::RowText(con, 1).substr(0, 47), "\xC9" + std::string(45, '\xCD') + "\xBB");
  EXPECT_EQ(platform::RowText(con, 2).substr(0, 47),
            "\xBA  - T A R N W I C K   M E N U   M A K E R -  \xBA");
  EXPECT_EQ(platform::RowText(con, 6).substr(0, 47),
            "\xBA              Beta Version 1.5               \xBA");
  EXPECT_EQ(platform::RowText(con, 8).substr(0, 47), "\xC8" + std::string(45, '\xCD') + "\xBC");
  EXPECT_EQ(platform::AttrAt(con, 1, 1), 0x1F);
  EXPECT_EQ(platform::AttrAt(con, 47, 8), 0x1F);
  EXPECT_EQ(platform::AttrAt(con, 48, 1), 0x07);
  EXPECT_NE(Written().find("Write menus to: C:\\"), std::string::npos);
}

TEST_F(MenuMakerRun, LevelPromptText) {
  EXPECT_EQ(Run("\r"), 0);
  EXPECT_NE(Written().find("Make menus for what security level [ESC To Quit]? "),
            std::string::npos);
}

TEST_F(MenuMakerRun, MissingRequiredFileShowsTheBox) {
  for (const char* missing : {"TWMAIN.MNU", "TWFILE.MNU", "TWMSG.MNU"}) {
    fs::rename(Path(missing), Path("SAVED"));
    EXPECT_EQ(Run("\r10\rA"), 0) << missing;
    const platform::Console& con = session_->console();
    EXPECT_EQ(
        platform::RowText(con, 10).substr(0, 42),
        "\xC9" + std::string(11, '\xCD') + "[ FILE NOT FOUND! ]" + std::string(10, '\xCD') + "\xBB")
        << missing;
    EXPECT_EQ(platform::RowText(con, 12).substr(0, 42),
              "\xBA   TWMAIN.MNU, TWFILE.MNU, TWMSG.MNU    \xBA");
    EXPECT_EQ(platform::RowText(con, 16).substr(0, 42),
              "\xBA              HALTING!!!                \xBA");
    EXPECT_EQ(platform::RowText(con, 17).substr(0, 42), "\xC8" + std::string(40, '\xCD') + "\xBC");
    EXPECT_EQ(platform::AttrAt(con, 1, 10), 0x4F);
    EXPECT_FALSE(OnScreen("Write menus to"));
    fs::rename(Path("SAVED"), Path(missing));
  }
  EXPECT_FALSE(Exists("MAIN10.CLR"));
}

TEST_F(MenuMakerRun, OptionalMenusMissing) {
  fs::remove(Path("TWSYSOP.MNU"));
  fs::remove(Path("TWDOOR.MNU"));
  fs::remove(Path("TWORDER.MNU"));
  // No second choice and no sysop question: "A" goes straight to generation.
  EXPECT_EQ(Run("\r10\rA" + kEsc), 0);
  EXPECT_EQ(Created(), (std::vector<std::string>{"MAIN10.CLR", "FILE10.CLR", "MSG10.CLR",
                                                 "MAIN10.BBS", "FILE10.BBS", "MSG10.BBS",
                                                 "MAIN10.RIP", "FILE10.RIP", "MSG10.RIP"}));
  EXPECT_EQ(Written().find("<A>ll Menus"), std::string::npos);
  EXPECT_EQ(Written().find("Create Sysop Display File Menu"), std::string::npos);
}

TEST_F(MenuMakerRun, ChoicesPickMenus) {
  struct Case {
    const char* name;
    bool orderExists;
    std::string keys;  // after the path prompt and the level
    std::vector<std::string> created;
  };
  const Case cases[] = {
      {"ClrOnlyNoSysop",
       true,
       "CAn",
       {"MAIN5.CLR", "FILE5.CLR", "MSG5.CLR", "TWDR5.CLR", "TWORD5.CLR"}},
      {"BbsDoorOnly", true, "bd", {"TWDR5.BBS"}},
      {"RipOrderOnly", true, "RO", {"TWORD5.RIP"}},
      {"AllDoorOnly", true, "AD", {"TWDR5.BBS", "TWDR5.CLR", "TWDR5.RIP"}},
      {"IgnoredKeysFirst",
       true,
       "xz1" + Ext(81) + Ext(82) + Ext(67) + "B" + Ext(79) + Ext(68) + "D",
       {"TWDR5.BBS"}},  // scan codes that read as Q, R, C, O and D
      {"OrderNotOffered", false, "BOD", {"TWDR5.BBS"}},
      {"QuitFirst", true, "Q", {}},
      {"EscFirst", true, kEsc, {}},
      {"QuitSecond", true, "BQ", {}},
      {"EscSecond", true, "B" + kEsc, {}},
  };
  for (const Case& c : cases) {
    if (!c.orderExists) fs::rename(Path("TWORDER.MNU"), Path("SAVED"));
    EXPECT_EQ(Run("\r5\r" + c.keys + kEsc), 0) << c.name;
    EXPECT_EQ(Created(), c.created) << c.name;
    for (const std::string& name : c.created) EXPECT_TRUE(Exists(name)) << c.name << name;
    bool cancelled = c.created.empty();
    EXPECT_EQ(Written().find("Finished! ") == std::string::npos, cancelled) << c.name;
    if (c.keys == "Q" || c.keys == kEsc) {
      EXPECT_EQ(Written().find("<A>ll Menus"), std::string::npos) << c.name;
    }
    if (!c.orderExists) {
      EXPECT_EQ(Written().find("<O>rder Menu Only"), std::string::npos);
      fs::rename(Path("SAVED"), Path("TWORDER.MNU"));
    }
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() != ".MNU") fs::remove(e.path());
  }
}

TEST_F(MenuMakerRun, EachCycleStartsAfresh) {
  EXPECT_EQ(Run("\r5\rBD10\rRO" + kEsc), 0);
  EXPECT_EQ(Created(), (std::vector<std::string>{"TWDR5.BBS", "TWORD10.RIP"}));
}

TEST_F(MenuMakerRun, LevelPromptRepeatsUntilANumber) {
  // Not numbers, then numbers whose text cannot be part of a file name, then "$1F".
  EXPECT_EQ(Run("\r\rab\r$\r 5\r+5\r$1f\rBD" + kEsc), 0);
  EXPECT_EQ(Created(), std::vector<std::string>{"TWDR$1F.BBS"});
  EXPECT_TRUE(Exists("TWDR$1F.BBS"));
}

TEST_F(MenuMakerRun, FourCharacterLevelCutsTheName) {
  // Insert on inside the field gives a fourth character.
  EXPECT_EQ(Run("\r123" + Ext(71) + Ext(82) + "9\rRO" + kEsc), 0);
  EXPECT_EQ(Created(), std::vector<std::string>{"TWORD9123.RI"});
  // The file system keeps 8 characters of the name before the dot, as DOS does.
  EXPECT_TRUE(Exists("TWORD912.RI"));
}

TEST_F(MenuMakerRun, ExistingFileDeclinedIsSkippedAlone) {
  Put("MAIN10.CLR", "old");
  Put("FILE10.CLR", "old");
  EXPECT_EQ(Run("\r10\rCAnyn" + kEsc), 0);
  EXPECT_NE(Written().find("MAIN10.CLR already exits!"), std::string::npos);
  EXPECT_NE(Written().find("Do you to create a new one? [Y/n] "), std::string::npos);
  EXPECT_EQ(ReadBytes(Path("MAIN10.CLR")), "old");
  EXPECT_NE(ReadBytes(Path("FILE10.CLR")), "old");
  EXPECT_EQ(Created(),
            (std::vector<std::string>{"FILE10.CLR", "MSG10.CLR", "TWDR10.CLR", "TWORD10.CLR"}));
}

TEST_F(MenuMakerRun, OutputDirectoryFromNodeRecord) {
  struct Case {
    const char* name;
    std::string work, display;
    std::string hostDir;  // where the menus land, relative to drive C:
  };
  fs::create_directories(Path("BBS/DISPLAY"));
  fs::create_directories(Path("BBS/WORK"));
  const Case cases[] = {
      {"NoBackslashAnywhere", "WORK", "DISPLAY", ""},
      {"DisplayPath", "C:\\BBS\\WORK\\", "C:\\BBS\\DISPLAY\\", "BBS/DISPLAY/"},
      {"DisplayPathWithoutTrailingBackslash", "", "C:\\BBS\\DISPLAY", "BBS/DISPLAY/"},
      {"WorkPathWhenDisplayHasNone", "C:\\BBS\\WORK", "DISPLAY", "BBS/WORK/"},
      {"LowerCaseAndDoubledBackslash", "", "c:\\bbs\\display\\\\", "BBS/DISPLAY/"},
      {"RelativePath", "", "BBS\\DISPLAY\\", "BBS/DISPLAY/"},
  };
  for (const Case& c : cases) {
    WriteNodeRecord(c.work, c.display);
    EXPECT_EQ(Run("5\rBD" + kEsc), 0) << c.name;
    EXPECT_EQ(Written().find("Write menus to"), std::string::npos) << c.name;
    EXPECT_TRUE(Exists(c.hostDir + "TWDR5.BBS")) << c.name;
    fs::remove(Path(c.hostDir + "TWDR5.BBS"));
  }
}

TEST_F(MenuMakerRun, NodeRecordLengthBytesBeyondCapacity) {
  fs::create_directories(Path("BBS"));
  std::string rec(256, 'x');
  rec[18] = static_cast<char>(200);  // work path "xxx..." of 28 characters, no backslash
  rec[47] = static_cast<char>(255);
  rec.replace(48, 28, "C:\\BBS" + std::string(22, '\\'));
  Put("TWNODE.DAT", rec);
  // Each path is read as its 28 characters, whatever the length byte says.
  EXPECT_EQ(Run("5\rBD" + kEsc), 0);
  EXPECT_TRUE(Exists("BBS/TWDR5.BBS"));
}

TEST_F(MenuMakerRun, InvalidPath) {
  struct Case {
    const char* name;
    bool nodeFile;
    std::string keys;
    std::string told;  // the line for the end: which path, and why
  };
  const Case cases[] = {
      {"FromNodeRecord", true, "5\r",
       "error looking for C:\\NOPE (" + Path("NOPE") + "): no such directory"},
      // The field puts ":\" after a typed drive letter: the path is no DOS path at all.
      {"Typed", false, "\b\b\bc\\nope\r5\r", "error looking for C:\\\\NOPE: no such directory"},
      {"UnknownDrive", false, "\b\b\bq\r5\r", "error looking for Q:: no such directory"},
  };
  for (const Case& c : cases) {
    if (c.nodeFile)
      WriteNodeRecord("", "C:\\NOPE\\");
    else
      fs::remove(Path("TWNODE.DAT"));
    EXPECT_EQ(Run(c.keys), 0) << c.name;
    EXPECT_TRUE(OnScreen("Invalid path!")) << c.name;
    EXPECT_EQ(session_->keys().bells(), 1) << c.name;
    EXPECT_EQ(Written().find("Make menus for"), std::string::npos) << c.name;
    EXPECT_EQ(platform::TakeEndLines(), std::vector<std::string>{c.told}) << c.name;
  }
}

TEST_F(MenuMakerRun, TypedPathIsUsed) {
  struct Case {
    const char* name;
    std::string keys;     // at the path prompt, which shows "C:\"
    std::string hostDir;  // where the menus land, relative to drive C:
  };
  fs::create_directories(Path("MENUS"));
  fs::create_directories(Path("C"));
  const Case cases[] = {
      {"TypedAfterTheRoot", "menus\r", "MENUS/"},
      {"Cleared", "\b\b\b\r", ""},
      // A one-character directory name is a directory like any other, not a name prefix.
      {"OneCharacterDirectory", "\b\b\r", "C/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.keys + "5\rBD" + kEsc), 0) << c.name;
    EXPECT_EQ(Created(), std::vector<std::string>{"TWDR5.BBS"}) << c.name;
    EXPECT_TRUE(Exists(c.hostDir + "TWDR5.BBS")) << c.name;
    fs::remove(Path(c.hostDir + "TWDR5.BBS"));
  }
}

TEST_F(MenuMakerRun, EscAtPathPromptShowsClosingScreen) {
  EXPECT_EQ(Run(kEsc), 0);
  EXPECT_FALSE(OnScreen("Invalid path!"));
  EXPECT_TRUE(OnScreen("TARNWICK Menu Maker - Beta Version 1.5"));
  const platform::Console& con = session_->console();
  EXPECT_EQ(platform::AttrAt(con, 3, 5) >> 4, 6);    // brown frame
  EXPECT_EQ(platform::AttrAt(con, 5, 6) >> 4, 1);    // blue panel
  EXPECT_EQ(platform::AttrAt(con, 77, 22) >> 4, 0);  // shadow
  EXPECT_EQ(platform::AttrAt(con, 20, 7), 0x17);
  EXPECT_EQ(con.WhereY(), 24);
  EXPECT_EQ(Written().find("Make menus for"), std::string::npos);
}

TEST_F(MenuMakerRun, ShortNodeRecordIsARunTimeError) {
  WriteNodeRecord("", "", 100);
  EXPECT_EQ(Run("5\rBD" + kEsc), 100);
  EXPECT_TRUE(OnScreen("Runtime error 100"));
  WriteNodeRecord("", "", 0);
  EXPECT_EQ(Run("5\rBD" + kEsc), 100);
}

TEST_F(MenuMakerRun, OutputThatCannotBeCreatedIsARunTimeError) {
  fs::create_directories(Path("TWDR5.BBS"));  // a directory in the file's place
  int code = Run("\r5\rBD" + kEsc);
  EXPECT_NE(code, 0);
  EXPECT_TRUE(OnScreen("Runtime error " + std::to_string(code)));
}

// A write that fails when the file is closed (the disk is full) is no success either.
TEST_F(MenuMakerRun, FailedWriteAtCloseIsARunTimeError) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 300;  // smaller than the door menu
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = Run("\r5\rBD" + kEsc);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(code, 0);
  EXPECT_TRUE(OnScreen("Runtime error " + std::to_string(code)));
  EXPECT_EQ(Written().find("Finished! "), std::string::npos);
}

TEST_F(MenuMakerRun, FailedWriteKeepsTheOldMenuWhole) {
  Put("TWDR10.BBS", "the old door menu\r\n");
  int code = 0;
  {
    testsupport::FileSizeLimit limit(300);  // smaller than the door menu
    code = Run("\r10\rBDy" + kEsc);
  }
  EXPECT_NE(code, 0);
  EXPECT_TRUE(OnScreen("Runtime error " + std::to_string(code)));
  EXPECT_EQ(ReadBytes(Path("TWDR10.BBS")), "the old door menu\r\n");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_NE(e.path().extension(), ".$$$") << e.path();
  // Written in full, it replaces the old one.
  EXPECT_EQ(Run("\r10\rBDy" + kEsc), 0);
  EXPECT_EQ(ReadBytes(Path("TWDR10.BBS")), ExpectedFile(DataPath("expected/TWDR10.BBS.txt")));
}

TEST_F(MenuMakerRun, NodeRecordUnderANodeEditorsWriteIsWaitedFor) {
  WriteNodeRecord("C:\\WORK\\", "");
  fs::create_directories(Path("WORK"));
  // Another node writing the record: with its record locked, or with the file open deny-all.
  for (const bool denyAll : {false, true})
    for (const int64_t releaseMs : {300, -1}) {
      SCOPED_TRACE(testing::Message() << (denyAll ? "deny-all " : "locked ") << releaseMs);
      fs::remove(Path("WORK/TWDR5.BBS"));
      uint16_t err = 0;
      int held = testsupport::Coded(platform::dos::Open("TWNODE.DAT", denyAll ? 0x12 : 0x42), &err);
      ASSERT_GE(held, 0);
      if (!denyAll) {
        ASSERT_TRUE(testsupport::Coded(platform::dos::LockRange(held, 0, 256, false), &err));
      }
      platform::TestClock inner;
      testsupport::HookClock clock(inner);
      clock.hook = [&](int64_t now) {
        if (releaseMs >= 0 && now >= releaseMs && held >= 0) {
          testsupport::Coded(platform::dos::Close(held), &err);
          held = -1;
        }
      };
      const int code = Run("5\rBD" + kEsc, &clock);
      if (held >= 0) testsupport::Coded(platform::dos::Close(held), &err);
      if (releaseMs >= 0) {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(Exists("WORK/TWDR5.BBS"));
      } else {
        EXPECT_EQ(code, 5);  // held for good: the run-time error, as for any failed read
        EXPECT_TRUE(OnScreen("Runtime error 5"));
        EXPECT_EQ(Written().find("Write menus to:"), std::string::npos);
      }
    }
}

TEST_F(MenuMakerRun, StartDirectoryLongerThanDosCanNameStillFindsItsFiles) {
  // The BBS directory C:\DEEPNAME\... (74 characters) holds the definitions and the node record,
  // whose display path is short.
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "DEEPNAME/";
  fs::create_directories(Path(deep));
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.is_regular_file()) fs::rename(e.path(), Path(deep + e.path().filename().string()));
  fs::create_directories(Path("DISPLAY"));
  WriteNodeRecord("", "C:\\DISPLAY");
  fs::rename(Path("TWNODE.DAT"), Path(deep + "TWNODE.DAT"));
  uint16_t err = 0;
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("DEEPNAME"), &err));
  EXPECT_EQ(Run("5\rBD" + kEsc), 0);
  EXPECT_FALSE(OnScreen("Runtime error"));
  EXPECT_TRUE(Exists("DISPLAY/TWDR5.BBS"));
}

// Definition files that are not what they should be still give the menus their rules define.
TEST_F(MenuMakerRun, DamagedDefinitionFiles) {
  struct Case {
    const char* name;
    std::string main;   // TWMAIN.MNU
    std::string cells;  // the BBS cell lines expected between header and closing
  };
  const std::string b3 = "\xB3";
  auto line = [&](const std::string& left, const std::string& right) {
    return b3 + "   " + left + std::string(36 - std::min<size_t>(36, left.size()), ' ') + right +
           std::string(36 - std::min<size_t>(36, right.size()), ' ') + b3 + "\r\n";
  };
  const Case cases[] = {
      {"Empty", "", ""},
      {"NoLineEnd", "A <A> One,,0", line("<A> One", "")},
      {"EndMarkInTheMiddle", "A <A> One,,0\r\nB <B> Two,,0\x1a\r\nC <C> Three,,0\r\n",
       line("<A> One", "<B> Two")},
      {"LoneLineFeeds", "A <A> One,,0\nB <B> Two,,0\n", line("<A> One", "<B> Two")},
      // The ",," lies past character 255 and is cut away: an empty entry.
      {"OverlongLine", "A <A> " + std::string(300, 'x') + ",,0\r\nB <B> Two,,0\r\n",
       line("", "<B> Two")},
      {"BinaryBytes", std::string("A <\x01\xFF\x00> Bin,,0\r\n", 16),
       line(std::string("<\x01\xFF\x00> Bin", 9), "")},
  };
  fs::remove(Path("TWSYSOP.MNU"));
  for (const Case& c : cases) {
    Put("TWMAIN.MNU", c.main);
    EXPECT_EQ(Run("\r0\rBA" + kEsc), 0) << c.name;
    std::string bbs = ReadBytes(Path("MAIN0.BBS"));
    auto lines = test::TextLines(bbs);
    ASSERT_GE(lines.size(), 6u) << c.name;
    size_t headerEnd = 0;
    for (int i = 0; i < 4; ++i) headerEnd = bbs.find("\r\n", headerEnd) + 2;
    size_t closing = bbs.size();
    for (int i = 0; i < 2; ++i) closing = bbs.rfind("\r\n", closing - 3) + 2;
    EXPECT_EQ(bbs.substr(headerEnd, closing - headerEnd), c.cells) << c.name;
    EXPECT_NE(bbs.back(), '\x1a');
  }
}

TEST_F(MenuMakerRun, ManyLines) {
  std::string big;
  for (int i = 0; i < 30000; ++i) big += "A <A> Entry,," + std::to_string(i % 20) + "\r\n";
  Put("TWMAIN.MNU", big);
  EXPECT_EQ(Run("\r9\rAAnnn" + kEsc), 0);
  // 10 of every 20 lines are visible at level 9: 15000 cells, 7500 lines.
  EXPECT_EQ(test::TextLines(ReadBytes(Path("MAIN9.BBS"))).size(), 4u + 7500u + 2u);
  // RIP takes the first 27 lines: 17 of them are visible (levels 0..9, then 0..6).
  auto rip = test::TextLines(ReadBytes(Path("MAIN9.RIP")));
  EXPECT_EQ(rip.size(), 5u + 17u + 17u + 1u);
}

// "--level N --yes": every menu of every rendition, the sysop menus too, with no key read; a
// second run replaces them all. Each file written is one report line, in the interactive order.
TEST_F(MenuMakerRun, UnattendedRunWritesEveryMenuAndReplacesThem) {
  WriteNodeRecord("C:\\WORK\\", "C:\\DISPLAY\\");
  fs::create_directories(Path("WORK"));
  fs::create_directories(Path("DISPLAY"));
  const std::vector<std::string> order = {
      "MAIN10.CLR", "FILE10.CLR",  "MSG10.CLR",  "SOP10.CLR",   "MAIN10.BBS", "FILE10.BBS",
      "MSG10.BBS",  "SOP10.BBS",   "MAIN10.RIP", "FILE10.RIP",  "MSG10.RIP",  "SOP10.RIP",
      "TWDR10.BBS", "TWORD10.BBS", "TWDR10.CLR", "TWORD10.CLR", "TWDR10.RIP", "TWORD10.RIP"};
  std::vector<std::string> reported, made;
  for (const std::string& name : order) {
    reported.push_back("C:\\DISPLAY\\" + name);
    made.push_back("DISPLAY/" + name);
  }
  std::sort(made.begin(), made.end());
  for (int round = 1; round <= 2; ++round) {
    if (round == 2) Put("DISPLAY/SOP10.RIP", "an old sysop menu\r\n");
    EXPECT_EQ(RunUnattended({"--level", "10", "--yes"}), 0) << round;
    EXPECT_EQ(Written().find("[Y/n]"), std::string::npos) << round;  // nothing asked
    EXPECT_EQ(platform::TakeReportLines(), reported) << round;
    EXPECT_EQ(platform::TakeEndLines(), std::vector<std::string>{}) << round;
    EXPECT_EQ(MadeFiles(), made) << round;
    for (const std::string& name : order)
      EXPECT_EQ(ReadBytes(Path("DISPLAY/" + name)),
                ExpectedFile(DataPath("expected/" + name + ".txt")))
          << name << " in round " << round;
  }
  // Without a node record the menus go where the interactive run offers: the current directory.
  fs::remove(Path("TWNODE.DAT"));
  EXPECT_EQ(RunUnattended({"--yes", "--level=10"}), 0);
  EXPECT_EQ(platform::TakeReportLines().front(), "C:\\MAIN10.CLR");
  EXPECT_EQ(ReadBytes(Path("MAIN10.CLR")), ExpectedFile(DataPath("expected/MAIN10.CLR.txt")));
}

// What keeps an unattended run from its work is told on standard error, with its exit code, and
// no menu is written at all.
TEST_F(MenuMakerRun, UnattendedRunThatCannotWorkWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> arrange;
    int code;
    std::string told;  // a piece of the last line told
  };
  const std::vector<std::string> good = {"--level", "10", "--yes"};
  const Case cases[] = {
      {"NoYes", {"--level", "10"}, [] {}, kExitUsage, "needs --level N and --yes"},
      {"NoLevel", {"--yes"}, [] {}, kExitUsage, "needs --level N and --yes"},
      {"LevelWithoutValue", {"--yes", "--level"}, [] {}, kExitUsage, "\"--level\""},
      {"UnknownSwitch", {"--level", "10", "--yes", "--all"}, [] {}, kExitUsage, "\"--all\""},
      {"NotALevel", {"--level", "ten", "--yes"}, [] {}, kExitUsage, "--level ten: not a"},
      {"LevelNoNameTakes", {"--level", "+5", "--yes"}, [] {}, kExitUsage, "--level +5: not"},
      {"LevelTooLong", {"--level", "10000", "--yes"}, [] {}, kExitUsage, "--level 10000: not"},
      {"RequiredMissing", good, [&] { fs::remove(Path("TWMSG.MNU")); }, kExitCannot,
       "TWMSG.MNU is missing"},
      {"OptionalUnreadable", good,
       [&] {
         fs::remove(Path("TWDOOR.MNU"));
         fs::create_directories(Path("TWDOOR.MNU"));
       },
       kExitCannot, "TWDOOR.MNU cannot be read"},
      {"NoOutputDirectory", good, [&] { WriteNodeRecord("", "C:\\NOPE\\"); }, kExitCannot,
       "the menus cannot go to C:\\NOPE\\"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    CopyDefinitions();
    c.arrange();
    EXPECT_EQ(RunUnattended(c.args), c.code) << c.name;
    const std::vector<std::string> told = platform::TakeEndLines();
    ASSERT_FALSE(told.empty()) << c.name;
    EXPECT_NE(told.back().find(c.told), std::string::npos) << c.name << ": " << told.back();
    EXPECT_EQ(platform::TakeReportLines(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(MadeFiles(), std::vector<std::string>{}) << c.name;
  }
}

// An output directory that cannot be written (a read-only drive) is the run-time error of the
// first creation: no menu, and no temporary file left.
TEST_F(MenuMakerRun, UnattendedRunOnAReadOnlyDriveIsARunTimeError) {
  fs::create_directories(Path("RO"));
  WriteNodeRecord("", "D:\\");
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + dir_ + ";D=" + Path("RO") + ":ro"));
  const int code = RunUnattended({"--level", "10", "--yes"});
  EXPECT_NE(code, 0);
  EXPECT_NE(code, kExitCannot);
  const std::vector<std::string> told = platform::TakeEndLines();
  ASSERT_FALSE(told.empty());
  EXPECT_NE(told.back().find("Runtime error " + std::to_string(code)), std::string::npos)
      << told.back();
  EXPECT_EQ(MadeFiles(), std::vector<std::string>{});
}

// A menu that may not be replaced (read-only) ends the run with its run-time error, and the line
// told names the menu; the menu keeps what it held.
TEST_F(MenuMakerRun, UnattendedRunToldWhichMenuCouldNotBeReplaced) {
  WriteNodeRecord("", "C:\\DISPLAY\\");
  fs::create_directories(Path("DISPLAY"));
  Put("DISPLAY/MAIN10.CLR", "the sysop's own main menu\r\n");
  fs::permissions(Path("DISPLAY/MAIN10.CLR"), fs::perms::owner_read | fs::perms::group_read);
  const int code = RunUnattended({"--level", "10", "--yes"});
  EXPECT_EQ(code, platform::dos::kErrAccessDenied);
  const std::vector<std::string> told = platform::TakeEndLines();
  ASSERT_FALSE(told.empty());
  EXPECT_NE(told.back().find("Runtime error 5"), std::string::npos) << told.back();
  EXPECT_NE(told.back().find("DISPLAY\\MAIN10.CLR"), std::string::npos) << told.back();
  EXPECT_EQ(ReadBytes(Path("DISPLAY/MAIN10.CLR")), "the sysop's own main menu\r\n");
}

}  // namespace
}  // namespace menumaker
