// The unattended run (--area ... --yes): listings made and kept up from FILE_ID.DIZ alone, the
// check that names or purges what is gone, and the refusals with their exit codes.
#include <gtest/gtest.h>

#include "listertest.h"

namespace filelist {
namespace {

class UnattendedTest : public ListerTest {
 public:
  int RunWith(const std::vector<std::string>& args) {
    return platform::RunProgram([&] { RunUnattendedLister(diz_, args); });
  }
  // A ZIP whose FILE_ID.DIZ says what, dated 3 July 1992.
  void PutDescribed(const std::string& rel, const std::string& what) {
    Zip(rel, {{"FILE_ID.DIZ", what + "\r\n"}, {"GAME.EXE", "MZ"}});
    SetDate(rel, 1992, 7, 3);
  }
  std::string Entry(const std::string& rel, const std::string& name, const std::string& what,
                    const std::string& date = "07-03-92  ") {
    return EntryLineStart(name, static_cast<int64_t>(std::filesystem::file_size(Host(rel))), date) +
           what;
  }
};

using Lines = std::vector<std::string>;

// Made afresh, appended to after an upload, left alone when nothing is new, and checked: a
// file without FILE_ID.DIZ is never listed, a deleted file is named until --purge drops it.
TEST_F(UnattendedTest, ListingMadeKeptAndPurged) {
  PutAreas({{"Games", "C:\\FILES\\GAMES"}});
  PutDescribed("FILES/GAMES/ALPHA.ZIP", "Alpha, the game of the year");
  Zip("FILES/GAMES/BARE.ZIP", {{"README.TXT", "no description here"}});
  PutSized("FILES/GAMES/NOTES.TXT", 12);
  const std::string listing = "FILES/GAMES/TWFILES.BBS";
  const std::string alpha =
      Entry("FILES/GAMES/ALPHA.ZIP", "ALPHA.ZIP", "Alpha, the game of the year");

  EXPECT_EQ(RunWith({"--area", "1", "--new", "--yes"}), 0);
  EXPECT_EQ(Get(listing), ListingWith({alpha}));
  EXPECT_EQ(platform::TakeReportLines(),
            (Lines{"area 1: added ALPHA.ZIP", "area 1: made C:\\FILES\\GAMES\\TWFILES.BBS"}));
  Lines told = platform::TakeEndLines();
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (Lines{"area 1: BARE.ZIP has no FILE_ID.DIZ: not listed",
                         "area 1: NOTES.TXT has no FILE_ID.DIZ: not listed"}));

  PutDescribed("FILES/GAMES/DELTA.ZIP", "Delta, a second game");
  const std::string delta = Entry("FILES/GAMES/DELTA.ZIP", "DELTA.ZIP", "Delta, a second game");
  EXPECT_EQ(RunWith({"--area=1", "--append", "--yes"}), 0);
  EXPECT_EQ(Get(listing), ListingWith({alpha, delta}));
  EXPECT_EQ(platform::TakeReportLines(), Lines{"area 1: added DELTA.ZIP"});

  // Nothing new: the listing is not written at all (the check included).
  drive_.Age(listing);
  EXPECT_EQ(RunWith({"--area", "1", "--yes"}), 0);
  EXPECT_FALSE(drive_.WrittenSinceAged(listing));
  EXPECT_EQ(platform::TakeReportLines(), Lines{});

  std::filesystem::remove(Host("FILES/GAMES/ALPHA.ZIP"));
  EXPECT_EQ(RunWith({"--area", "1", "--append", "--yes"}), 0);
  EXPECT_EQ(Get(listing), ListingWith({alpha, delta}));
  told = platform::TakeEndLines();
  EXPECT_NE(
      std::find(told.begin(), told.end(), "area 1: ALPHA.ZIP not found (kept; --purge drops it)"),
      told.end());
  EXPECT_EQ(RunWith({"--area", "1", "--append", "--purge", "--yes"}), 0);
  EXPECT_EQ(Get(listing), ListingWith({delta}));
  EXPECT_EQ(platform::TakeReportLines(), Lines{"area 1: purged ALPHA.ZIP"});
}

// Every area in turn; the date an entry shows; --new over a listing that is there.
TEST_F(UnattendedTest, EveryAreaWithTodaysDate) {
  PutAreas({{"Games", "C:\\FILES\\GAMES"}, {"CD", "C:\\FILES\\CD", true}});
  PutDescribed("FILES/GAMES/ALPHA.ZIP", "Alpha, the game of the year");
  PutDescribed("FILES/CD/BETA.ZIP", "Beta from the disc");
  Put("FILES/GAMES/TWFILES.BBS", ListingWith({"OLD.ZIP         0,012  07-03-92  Long gone"}));
  EXPECT_EQ(RunWith({"--yes", "--date", "today", "--area", "all", "--new"}), 0);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({Entry("FILES/GAMES/ALPHA.ZIP", "ALPHA.ZIP", "Alpha, the game of the year",
                               "12-20-26  ")}));
  EXPECT_EQ(
      Get("DISPLAY/TWFILES.2"),
      ListingWith({Entry("FILES/CD/BETA.ZIP", "BETA.ZIP", "Beta from the disc", "12-20-26  ")}));
  EXPECT_EQ(platform::TakeEndLines(), Lines{});
}

// What keeps the run from an area or from starting: a line on standard error and the exit code;
// the other areas are still done.
TEST_F(UnattendedTest, RefusalsAndFailures) {
  struct Case {
    const char* name;
    Lines args;
    std::function<void()> arrange;
    int code;
    std::string told;  // the start of the last line told
  };
  const Lines all = {"--area", "all", "--yes"};
  const Case cases[] = {
      {"NoYes",
       {"--area", "1"},
       [] {},
       kExitUsage,
       "an unattended run needs --area N or --area all, and --yes (see mktwfbbs --help)"},
      {"NoArea",
       {"--yes"},
       [] {},
       kExitUsage,
       "an unattended run needs --area N or --area all, and --yes (see mktwfbbs --help)"},
      {"NewAndAppend",
       {"--area", "1", "--new", "--append", "--yes"},
       [] {},
       kExitUsage,
       "--new and --append exclude each other"},
      {"AreaZero",
       {"--area", "0", "--yes"},
       [] {},
       kExitUsage,
       "--area 0: not an area number or all"},
      {"AreaBeyond",
       {"--area", "3", "--yes"},
       [] {},
       kExitUsage,
       "--area 3: there are 2 file areas"},
      {"BadDate",
       {"--area", "1", "--date", "monday", "--yes"},
       [] {},
       kExitUsage,
       "--date monday: file or today"},
      {"Unknown",
       {"--area", "1", "--yes", "--all"},
       [] {},
       kExitUsage,
       "unknown switch \"--all\" (see mktwfbbs --help)"},
      {"ValueMissing",
       {"--yes", "--area"},
       [] {},
       kExitUsage,
       "--area needs a value (see mktwfbbs --help)"},
      {"NoNodeRecord", all, [&] { std::filesystem::remove(Host("TWNODE.DAT")); }, kExitAreaFailed,
       "error reading TWNODE.DAT"},
      {"NoAreaFile", all, [&] { std::filesystem::remove(Host("TWFAREA.DAT")); }, kExitAreaFailed,
       "error reading TWFAREA.DAT"},
      {"AreaPathMissing", all, [&] { std::filesystem::remove_all(Host("FILES/TEXT")); },
       kExitAreaFailed, "area 2: Path does not exist! C:\\FILES\\TEXT"},
      // A read-only listing cannot be replaced: the run-time error of its creation.
      {"ListingReadOnly", all,
       [&] {
         Put("FILES/TEXT/TWFILES.BBS", ListingWith({}));
         drive_.MakeReadOnly("FILES/TEXT/TWFILES.BBS");
       },
       5, "Runtime error 5 creating C:\\FILES\\TEXT\\TWFILES.BBS"},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(e.path());
    SetUp();
    PutAreas({{"Games", "C:\\FILES\\GAMES"}, {"Text", "C:\\FILES\\TEXT"}});
    PutDescribed("FILES/GAMES/ALPHA.ZIP", "Alpha, the game of the year");
    std::filesystem::create_directories(Host("FILES/TEXT"));
    c.arrange();
    EXPECT_EQ(RunWith(c.args), c.code) << c.name;
    const Lines told = platform::TakeEndLines();
    ASSERT_FALSE(told.empty()) << c.name;
    EXPECT_TRUE(told.back().starts_with(c.told)) << c.name << ": " << told.back();
    // Area 1 is done whenever the run got as far as area 2.
    const bool areasDone = c.code != kExitUsage && !c.told.starts_with("error reading");
    EXPECT_EQ(Exists("FILES/GAMES/TWFILES.BBS"), areasDone) << c.name;
    platform::TakeReportLines();
  }
}

}  // namespace
}  // namespace filelist
