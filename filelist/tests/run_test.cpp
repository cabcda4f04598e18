// Whole runs of mktwfbbs over a scratch BBS: listings built, appended, checked and purged, the
// start-up failures, the area prompt and list, and the mended losses.
#include <gtest/gtest.h>

#include <filesystem>

#include "listertest.h"
#include "platform/cp437.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"

namespace filelist {
namespace {

constexpr const char* kClosing = "MAKE TWFILES.BBS - Version 2.2";

class RunTest : public ListerTest {
 protected:
  void SetUp() override {
    ListerTest::SetUp();
    PutAreas({{"Games", "C:\\FILES\\GAMES"}, {"Shareware CD", "C:\\FILES\\CD\\", true}});
    std::filesystem::create_directories(Host("FILES/GAMES"));
    std::filesystem::create_directories(Host("FILES/CD"));
  }
  // Names of the host files in a directory, dot-files included.
  std::vector<std::string> HostNames(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host(rel)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RunTest, NewListingByteForByteWithDizTypedAndEmptyDescriptions) {
  const std::string diz = "  A&B Utility v2  \r\nSorts your files\r\n";
  Zip("FILES/GAMES/A&B.ZIP", {{"FILE_ID.DIZ", diz}});
  Zip("FILES/GAMES/$(X).ZIP", {{"file_id.diz", "Shell characters in a name\r\n"}});
  Zip("FILES/GAMES/NODESC.ZIP", {{"FILE_ID.DIZ", "tiny\r\n"}});
  Zip("FILES/GAMES/DOCS.ZIP", {{"DOCS/FILE_ID.DIZ", diz}});
  for (const char* z : {"A&B.ZIP", "$(X).ZIP", "NODESC.ZIP", "DOCS.ZIP"})
    SetDate(std::string("FILES/GAMES/") + z, 1992, 7, 3);
  PutSized("FILES/GAMES/BIG.BIN", 1234567);
  PutSized("FILES/GAMES/HUGE.BIN", 1234567890, 2001, 5, 6);
  PutSized("FILES/GAMES/ZERO.TXT", 0);
  PutSized("FILES/GAMES/MKTWFBBS.EXE", 100);
  PutSized("FILES/GAMES/TW00A1B2.$$$", 100);  // a file being written whole on another node
  const auto size = [&](const char* n) {
    return static_cast<int64_t>(std::filesystem::file_size(Host(std::string("FILES/GAMES/") + n)));
  };
  // Area 1, file dates, FILE_ID.DIZ on, ask for each file. In name order: $(X).ZIP, A&B.ZIP,
  // BIG.BIN, DOCS.ZIP (member in a subfolder: typed), HUGE.BIN, NODESC.ZIP, ZERO.TXT (not added,
  // erased).
  Keys("1\rFYN");
  Keys("Y");
  Keys("Y");
  Keys("Ybig binary file\r");
  Keys("YDocumentation set\r");
  Keys("YHuge file of data\r");
  Keys("Y");
  Keys("NY");
  Keys("N");
  EXPECT_EQ(Run(), 0);
  const std::string want = ListingWith({
      EntryLineStart("$(X).ZIP", size("$(X).ZIP"), "07-03-92  ") + "Shell characters in a name",
      EntryLineStart("A&B.ZIP", size("A&B.ZIP"), "07-03-92  ") +
          "A&B Utility v2\x02Sorts your files",
      "BIG.BIN     1,234,567  07-03-92  big binary file",
      EntryLineStart("DOCS.ZIP", size("DOCS.ZIP"), "07-03-92  ") + "Documentation set",
      "HUGE.BIN    1,234,567,890  05-06-01  Huge file of data",
      EntryLineStart("NODESC.ZIP", size("NODESC.ZIP"), "07-03-92  "),
  });
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), want);
  EXPECT_FALSE(Exists("FILES/GAMES/ZERO.TXT"));
  EXPECT_TRUE(Exists("FILES/GAMES/MKTWFBBS.EXE"));
  EXPECT_FALSE(WasWritten("Do you wish to add MKTWFBBS.EXE"));
  EXPECT_FALSE(WasWritten("Do you wish to add TW00A1B2.$$$"));
  EXPECT_FALSE(Exists("X") || Exists("FILES/GAMES/X"));
  // A new listing is never offered for a check.
  EXPECT_FALSE(WasWritten("check files against listing"));
  EXPECT_TRUE(OnScreen(kClosing));
}

TEST_F(RunTest, EscAtAQuestionEndsTheRunAndKeepsTheEntriesWrittenSoFar) {
  PutSized("FILES/GAMES/A.TXT", 12);
  PutSized("FILES/GAMES/B.TXT", 12);
  Keys("1\rTNYThe first file\r\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"A.TXT           0,012  12-20-26  The first file"}));
  EXPECT_TRUE(OnScreen(kClosing));
}

TEST_F(RunTest, CreateNewOverAnExistingListingOfAnEmptyAreaLeavesTheHeaderOnly) {
  Put("FILES/GAMES/TWFILES.BBS", "old text\r\n");
  Keys("1\rTCNN");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("TWFILES.BBS already exits!\a"));
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), ListingWith({}));
}

TEST_F(RunTest, AppendAddsNewFilesOverTheEndMarkAndSkipsListedOnesWithoutAsking) {
  const std::string old = ListingWith({"MYGAME.ZIP      0,012  07-03-92  My game"});
  Put("FILES/GAMES/TWFILES.BBS", old + "\x1A" + "junk after the mark");
  PutSized("FILES/GAMES/MYGAME.ZIP", 12);
  PutSized("FILES/GAMES/GAME.ZIP", 12);
  // Today's date, append, no FILE_ID.DIZ; GAME.ZIP is new although MYGAME.ZIP is listed.
  Keys("1\rTAN");
  Keys("YGame of the year\r");
  Keys("NN");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(WasWritten("Do you wish to add MYGAME.ZIP"));
  const std::string got = Get("FILES/GAMES/TWFILES.BBS");
  // The stream appends at the mark and cuts what stood behind it.
  EXPECT_EQ(got, old + "GAME.ZIP        0,012  12-20-26  Game of the year\r\n");
}

TEST_F(RunTest, AppendAfterALastLineWithoutLineEndStartsOnItsOwnLine) {
  const std::string hand = ListingWith({}) + "Uploads welcome";
  const struct {
    std::string before;  // the listing as the sysop left it
    std::string kept;    // what stays before the new entry
  } cases[] = {
      {hand, hand + "\r\n"},
      {hand + "\r", hand + "\r\n"},
      {hand + "\x1A", hand + "\r\n"},
      {hand + "\r\n", hand + "\r\n"},
  };
  PutSized("FILES/GAMES/GAME.ZIP", 12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Put("FILES/GAMES/TWFILES.BBS", c.before);
    Keys("1\rTANYGame of the year\rNN");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
              c.kept + "GAME.ZIP        0,012  12-20-26  Game of the year\r\n");
  }
}

TEST_F(RunTest, CheckPurgesMissingEntriesOnYesKeepsThemOnNoAndKeepsEveryOtherLineWhole) {
  PutSized("FILES/GAMES/A.ZIP", 12);
  PutSized("FILES/GAMES/B.ZIP", 12);
  const std::string a = "A.ZIP           0,012  07-03-92  First";
  const std::string gone = "GONE.ZIP        0,012  07-03-92  Deleted meanwhile";
  const std::string hand = "--- Games added by hand below ---";
  const std::string b = "B.ZIP           0,012  07-03-92  " + std::string(300, 'b');
  const std::string big = "BIG.ZIP    12,345,678  07-03-92  Not an entry to the check";
  const std::string listing = ListingWith({a, gone, hand, b, big});
  for (const char key : {'Y', 'N'}) {
    SCOPED_TRACE(key);
    Put("FILES/GAMES/TWFILES.BBS", listing);
    Keys("1\rTAN");
    Keys("Y");
    Keys(std::string(1, key));
    Keys("N");
    EXPECT_EQ(Run(), 0);
    const std::string want = key == 'Y' ? ListingWith({a, hand, b, big}) : listing;
    EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), want);
    EXPECT_EQ(HostNames("FILES/GAMES"),
              (std::vector<std::string>{"A.ZIP", "B.ZIP", "TWFILES.BBS"}));
  }
}

TEST_F(RunTest, StartUpReadErrorsShowTheirBoxAndEndWithZero) {
  const struct {
    const char* what;
    std::function<void(RunTest&)> spoil;
    const char* box;
  } cases[] = {
      {"no node record", [](RunTest& t) { std::filesystem::remove(t.Host("TWNODE.DAT")); },
       "Error reading TWNODE.DAT!"},
      {"short node record", [](RunTest& t) { t.Put("TWNODE.DAT", std::string(100, '\0')); },
       "Error reading TWNODE.DAT!"},
      {"no system record in the work directory",
       [](RunTest& t) { std::filesystem::remove(t.Host("WORK/TWSYSTEM.DAT")); },
       "Error reading TWSYSTEM.DAT!"},
      {"no area file", [](RunTest& t) { std::filesystem::remove(t.Host("TWFAREA.DAT")); },
       "Error reading TWFAREA.DAT!"},
      {"empty area file", [](RunTest& t) { t.Put("TWFAREA.DAT", ""); },
       "Error reading TWFAREA.DAT!"},
      {"area file of 100 bytes", [](RunTest& t) { t.Put("TWFAREA.DAT", std::string(100, 'x')); },
       "Error reading TWFAREA.DAT!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutRecords();
    PutAreas({{"Games", "C:\\FILES\\GAMES"}});
    c.spoil(*this);
    backend_->TypeAfter(1000, "x");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(WasWritten(platform::Utf8ToCp437("║      Operation Halting!!!      ║")));
    EXPECT_TRUE(WasWritten(c.box));
    EXPECT_TRUE(OnScreen(kClosing));
  }
}

TEST_F(RunTest, ReadOnlyRecordFilesAreReadNormally) {
  // The records the program only reads, made read-only by the sysop (mode 444).
  for (const char* f : {"TWNODE.DAT", "WORK/TWSYSTEM.DAT", "TWFAREA.DAT"})
    std::filesystem::permissions(Host(f), std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  PutSized("FILES/GAMES/A.TXT", 12);
  Keys("\r 1\rTNYA text file here\rN");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(WasWritten("Error reading"));
  EXPECT_TRUE(WasWritten("File Area  2 - \"Shareware CD\""));
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"A.TXT           0,012  12-20-26  A text file here"}));
}

TEST_F(RunTest, AreaPromptTakesNumbersInRangeAndLeavesOnQuitOrEsc) {
  PutAreas({{"One", "C:\\FILES\\GAMES"}, {"Two", "C:\\FILES\\GAMES"}});
  Put("TWFAREA.DAT", Get("TWFAREA.DAT") + std::string(188, 'x'));  // 700 bytes: 2 areas
  for (const char* keys : {"q\r", "quit\r", "\x1B", "3\r0\r3x\r-1\rQ\r"}) {
    SCOPED_TRACE(keys);
    Keys(keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(WasWritten("File Area #"));
    EXPECT_FALSE(Exists("FILES/GAMES/TWFILES.BBS"));
  }
  // Blanks around a number are taken away.
  Keys(" 2 \r\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("File Area #2"));
}

TEST_F(RunTest, AreaListInPagesOfTwelveStopsOnS) {
  std::vector<AreaDef> areas;
  for (int i = 1; i <= 25; ++i) areas.push_back({"Area " + std::to_string(i), "C:\\FILES\\"});
  PutAreas(areas);
  const auto count = [&](std::string_view s) {
    size_t n = 0;
    for (size_t at = Written().find(s); at != std::string::npos; at = Written().find(s, at + 1))
      ++n;
    return n;
  };
  Keys("\r  x q\r");  // list: two page prompts and the final one
  Run();
  EXPECT_EQ(count("<S>top, < ENTER > to continue... "), 3u);
  EXPECT_EQ(count("File Area  9 - \"Area 9\""), 1u);
  EXPECT_EQ(count("File Area 25 - \"Area 25\""), 1u);
  Keys("\rSx\r  xq\r");  // stopped on the first page; the next list starts at 1 again
  Run();
  EXPECT_EQ(count("File Area 13 - "), 2u);
  EXPECT_EQ(count("File Area  1 - "), 3u);
}

// An extended key at a page prompt is taken whole: Del (scan code 83, an "S") does not stop the
// list at the next page.
TEST_F(RunTest, AnExtendedKeyAtAPagePromptIsTakenWhole) {
  std::vector<AreaDef> areas;
  for (int i = 1; i <= 25; ++i) areas.push_back({"Area " + std::to_string(i), "C:\\FILES\\"});
  PutAreas(areas);
  Keys("\r");
  Keys(std::string{0, 83});
  Keys(" xq\r");
  Run();
  EXPECT_TRUE(WasWritten("File Area 25 - \"Area 25\""));
}

TEST_F(RunTest, MissingAreaDirectoryEndsTheRunWithItsMessage) {
  PutAreas({{"Gone", "C:\\NOWHERE"}, {"No drive", "Q:\\FILES"}, {"Quoted", "C:\\\"FILES\""}});
  // The line for whoever started the program says which path, and why.
  const std::pair<const char*, std::string> cases[] = {
      {"1\r", "error changing to C:\\NOWHERE (" + Host("NOWHERE").string() + "): path not found"},
      {"2\r", "error changing to Q:\\FILES: invalid drive"},
      {"3\r", "error changing to C:\\\"FILES\": path not found"},
  };
  for (const auto& [keys, told] : cases) {
    Keys(keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(WasWritten("Path does not exist!\a"));
    EXPECT_TRUE(OnScreen(kClosing));
    EXPECT_EQ(platform::TakeEndLines(), std::vector<std::string>{told}) << keys;
  }
}

TEST_F(RunTest, AreaRecordsWithOddFieldsAreTakenSafely) {
  // A path without a drive letter is taken on the current drive; a length byte beyond the
  // field's capacity reads as the capacity; control bytes in a name show as glyphs.
  std::string noDrive = AreaImage({"No drive", "FILES\\GAMES"});
  std::string odd = AreaImage({"Odd\a\r\nname", "C:\\FILES\\GAMES"});
  odd[2] = static_cast<char>(200);   // name: capacity 40
  odd[43] = static_cast<char>(255);  // path: capacity 60
  Put("TWFAREA.DAT", noDrive + odd);
  PutSized("FILES/GAMES/A.TXT", 12);
  Keys("1\rTNYA text file here\rN");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"A.TXT           0,012  12-20-26  A text file here"}));
  Keys("\r x\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("File Area  2 - \"Odd"));
  Keys("2\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("Path does not exist!"));
}

TEST_F(RunTest, AFailedChangeBackToTheStartDirectoryStops) {
  std::filesystem::create_directories(Host("NODE1"));
  ListerState st;
  st.startDir = "C:\\NODE1";
  std::filesystem::remove(Host("NODE1"));
  Step step;
  platform::RunProgram([&] { step = CheckAreaPath(st, "C:\\FILES\\GAMES"); });
  EXPECT_EQ(step.next, Step::Next::kEnd);  // the run ends there
  EXPECT_EQ(step.exitCode, 1);
  EXPECT_TRUE(WasWritten("Unable to return to C:\\NODE1!"));
  // And a change back that works leaves the start directory current.
  st.startDir = "C:\\WORK";
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("C:\\WORK"), &err));
  EXPECT_EQ(platform::RunProgram([&] { step = CheckAreaPath(st, "c:\\files\\games\\"); }), 0);
  EXPECT_EQ(step.next, Step::Next::kGoOn);
  EXPECT_EQ(testsupport::Coded(platform::dos::GetCurDir(0), &err), "C:\\WORK");
}

TEST_F(RunTest, CdRomListingGoesToTheDisplayDirectoryUnderTheAreaNumber) {
  PutSized("FILES/CD/TOOL.ZIP", 12);
  Keys("2\rTNYCd-rom tool set\rN");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Get("DISPLAY/TWFILES.2"),
            ListingWith({"TOOL.ZIP        0,012  12-20-26  Cd-rom tool set"}));
  EXPECT_TRUE(WasWritten("CD-Rom Area"));
}

TEST_F(RunTest, CdRomAreaAbove999IsRefusedAndNoOtherListingIsTouched) {
  std::vector<AreaDef> areas(1234, AreaDef{"Shareware CD", "C:\\FILES\\CD\\", true});
  PutAreas(areas);
  PutSized("FILES/CD/TOOL.ZIP", 12);
  const std::string listing123 = ListingWith({"OTHER.ZIP       0,012  07-03-92  Area 123's"});
  Put("DISPLAY/TWFILES.123", listing123);
  // Refused, then asked again (a Create New here would have emptied area 123's listing).
  Keys("1234\rTCN\r\x1B");
  const int bellsBefore = Bells();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("CD-Rom Area #1234: no listing name above 999! - Press any key"));
  EXPECT_EQ(Bells() - bellsBefore, 1);
  EXPECT_FALSE(WasWritten("File Area #1234"));
  EXPECT_EQ(Get("DISPLAY/TWFILES.123"), listing123);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("DISPLAY")), {}), 1);
}

TEST_F(RunTest, EraseOnAReadOnlyMediumIsRefusedWithABell) {
  std::filesystem::create_directories(Host("CDROM/UTILS"));
  PutSized("CDROM/UTILS/TOOL.ZIP", 12);
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + dir_.string() + ";D=" + Host("CDROM").string() +
                                             ":ro"));
  PutAreas({{"Utilities CD", "D:\\UTILS", true}});
  Keys("1\rTNNYN");  // not added, erase: yes
  const int bellsBefore = Bells();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("Do you wish to erase TOOL.ZIP? [y/n] "));
  EXPECT_TRUE(Exists("CDROM/UTILS/TOOL.ZIP"));
  EXPECT_EQ(Bells() - bellsBefore, 1);
  EXPECT_EQ(Get("DISPLAY/TWFILES.1"), ListingWith({}));
}

TEST_F(RunTest, ListingOnAReadOnlyMediumCannotBeMadeAndNothingIsWritten) {
  std::filesystem::create_directories(Host("CDROM/DOCS"));
  PutSized("CDROM/DOCS/MANUAL.TXT", 12);
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + dir_.string() + ";D=" + Host("CDROM").string() +
                                             ":ro"));
  PutAreas({{"Manuals", "D:\\DOCS"}});
  Keys("1\rTN");
  EXPECT_EQ(Run(), 5);
  EXPECT_TRUE(OnScreen("Runtime error 5"));
  EXPECT_FALSE(Exists("CDROM/DOCS/TWFILES.BBS"));
  // Whoever started the program learns which file and why, once the screen is put away.
  EXPECT_EQ(platform::TakeEndLines(),
            std::vector<std::string>{"Runtime error 5 creating D:\\DOCS\\TWFILES.BBS (" +
                                     Host("CDROM/DOCS/TWFILES.BBS").string() +
                                     "): the drive is read-only"});
}

TEST_F(RunTest, OldCheckCopyIsPutBackForADiskAreaAndKeptWhereItsOwnerIsUnknown) {
  const std::string old = ListingWith({"A.ZIP           0,012  07-03-92  First"});
  PutSized("FILES/GAMES/A.ZIP", 12);
  Put("FILES/GAMES/TWFILES.$$$", old);
  // Disk area: the copy comes back as the listing, which then exists (append offered).
  Keys("1\rT x");
  Keys("ANNN");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("TWFILES.$$$ from an interrupted check put back as TWFILES.BBS"));
  EXPECT_TRUE(WasWritten("TWFILES.BBS already exits!"));
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), old);
  EXPECT_FALSE(Exists("FILES/GAMES/TWFILES.$$$"));
  // The display directory: the copy stays, the sysop is told, and the scan never offers it.
  Put("DISPLAY/TWFILES.$$$", old);
  Put("FILES/CD/TWFILES.$$$", old);
  Keys("2\rT xNN");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WasWritten("TWFILES.$$$ of an interrupted check kept in C:\\DISPLAY\\"));
  EXPECT_EQ(Get("DISPLAY/TWFILES.$$$"), old);
  EXPECT_FALSE(WasWritten("Do you wish to add TWFILES.$$$"));
  EXPECT_EQ(Get("DISPLAY/TWFILES.2"), ListingWith({}));
}

TEST_F(RunTest, ListingHeldByAnotherNodeIsNeverLost) {
  const std::string listing = ListingWith({"A.ZIP           0,012  07-03-92  First"});
  Put("FILES/GAMES/TWFILES.BBS", listing);
  uint16_t err = 0;
  // Another node holds the listing open denying everyone else.
  const int held =
      testsupport::Coded(platform::dos::Open("C:\\FILES\\GAMES\\TWFILES.BBS", 0x12), &err);
  ASSERT_GE(held, 0);
  Keys("1\rTNN");
  const int code = Run();
  testsupport::Coded(platform::dos::Close(held), &err);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), listing);
  // The run-time error report stands under the closing screen.
  EXPECT_TRUE(OnScreen(kClosing));
  EXPECT_TRUE(OnScreen("Runtime error 5"));
}

TEST_F(RunTest, TypedDescriptionsWrapWordsAndNeedTenCharacters) {
  PutSized("FILES/GAMES/GAME.EXE", 12);
  PutSized("FILES/GAMES/TOOL.EXE", 12);
  sys_.setFileDescriptionLines(3);
  sys_.setConvertFileDescription(true);
  PutRecords();
  // GAME.EXE: 43 characters on line 1 end inside a word, which moves to line 2; an empty line 3
  // ends the description. TOOL.EXE: 5 characters twice, then the message, and no entry.
  Keys("1\rTN");
  Keys("Ya fine game for the whole family to play wi");
  Keys("th friends\r\r");
  Keys("Yshort\r\r\r");
  Keys("x");
  Keys("N");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"GAME.EXE        0,012  12-20-26  A Fine Game For The Whole Family To "
                         "Play\x02With Friends"}));
  EXPECT_TRUE(WasWritten("The description must be at least 10 characters."));
}

TEST_F(RunTest, EscWhileTypingADescriptionFinishesThatFileThenStopsTheScan) {
  PutSized("FILES/GAMES/A.TXT", 12);
  PutSized("FILES/GAMES/B.TXT", 12);
  // ESC gives back the (empty) initial text: too short, so the second attempt is asked.
  Keys("1\rTNYpartial\x1B");
  Keys("A full description\r");
  Keys("N");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"A.TXT           0,012  12-20-26  A full description"}));
  EXPECT_FALSE(WasWritten("B.TXT"));
}

TEST_F(RunTest, MoreThanFourDescriptionLinesMeanOne) {
  PutSized("FILES/GAMES/GAME.EXE", 12);
  sys_.setFileDescriptionLines(9);
  PutRecords();
  Keys("1\rTNYA game in one line\rN");
  EXPECT_EQ(Run(), 0);
  // The status line showed 9 at first, then 1 once the description was asked for.
  EXPECT_TRUE(WasWritten("9 File Description Lines allowed!"));
  EXPECT_TRUE(WasWritten("1 File Description Line allowed!"));
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({"GAME.EXE        0,012  12-20-26  A game in one line"}));
}

}  // namespace
}  // namespace filelist

namespace filelist {
namespace {

// Keys from a script; when a prompt that contains a text is on the screen, a node's action runs
// once before the key that answers it is handed over.
class NodeActsBackend final : public platform::ConsoleBackend {
 public:
  platform::HeadlessBackend inner;
  std::string when;
  std::function<void()> act;
  const uint8_t* cells = nullptr;
  // The screen as shown at the flush before every key wait.
  void Present(const uint8_t* c, int col, int row) override {
    cells = c;
    inner.Present(c, col, row);
  }
  void Wrote(uint8_t ch) override { inner.Wrote(ch); }
  void Bell() override { inner.Bell(); }
  bool InputEnded() const override { return inner.InputEnded(); }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override {
    if (act && cells) {
      std::string screen;
      for (int i = 0; i < platform::kScreenBytes; i += 2) screen += static_cast<char>(cells[i]);
      if (screen.find(when) != std::string::npos) {
        act();
        act = nullptr;
      }
    }
    return inner.ReadInput(timeoutMs, out);
  }
};

TEST_F(RunTest, EntryAppendedByTheBbsDuringTheCheckIsKept) {
  PutSized("FILES/GAMES/A.ZIP", 12);
  const std::string a = "A.ZIP           0,012  07-03-92  First";
  const std::string gone = "GONE.ZIP        0,012  07-03-92  Deleted meanwhile";
  const std::string upload = "UPLOAD.ZIP      0,012  12-20-26  Uploaded while the sysop checked";
  const struct {
    const char* what;
    std::function<void(RunTest&)> node;
    std::string want;
  } cases[] = {
      {"appended",
       [&](RunTest&) {
         toolkit::SharedTextFile f;
         toolkit::AssignShared(f, "C:\\FILES\\GAMES\\TWFILES.BBS");
         f.Append();
         f.WriteLn(upload);
         f.Close();
         ASSERT_EQ(platform::IOResult(), 0);
       },
       ListingWith({a, upload})},
      {"rewritten", [&](RunTest& t) { t.Put("FILES/GAMES/TWFILES.BBS", "other\r\n"); },
       "other\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("FILES/GAMES/TWFILES.BBS", ListingWith({a, gone}) + "\x1A");
    auto* backend = new NodeActsBackend;
    backend->when = "GONE.ZIP not found! Purge from list?";
    backend->act = [&] { c.node(*this); };
    platform::Console con{std::unique_ptr<platform::ConsoleBackend>(backend)};
    platform::SetConsole(&con);
    for (char k : std::string("1\rTANYY x N")) backend->inner.TypeAfter(50, std::string(1, k));
    const int code = Run();
    platform::SetConsole(&console_);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"), c.want);
  }
}

}  // namespace
}  // namespace filelist
