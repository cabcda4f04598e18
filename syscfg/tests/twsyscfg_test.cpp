/*
 * Runs the whole configuration editor against a scratch drive and checks what it leaves behind:
 * exit code, final screen, the shots taken while it waited for keys, and the bytes of
 * TWSYSTEM.DAT. A test writes a starting file, queues its keys and then calls Run, which comes
 * back once the program has ended, so everything the program needs must be in place beforehand.
 * Expected files are mostly built by copying the default record and changing the fields under
 * test, then comparing whole records, so a stray write to another field fails as well. Shots hold
 * code page 437 text with 1-based screen positions, while the tables give rows inside a box, hence
 * the small additions in the lookups.
 */
#include "syscfg/twsyscfg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/cp437.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "syscfg/sysfile.h"
#include "testsupport/coded.h"
#include "testsupport/scratchdrive.h"
#include "testsupport/screenshots.h"

namespace syscfg {
namespace {

namespace fs = std::filesystem;

using Screen = testsupport::Shot;

// The 80 characters of a row of a screen shot, code page 437.
std::string ShotRow(const Screen& shot, int row) {
  return shot.Text(1, row, platform::kScreenCols);
}

// The text of a shot from (col, row) of the whole screen up to a box frame ("│"), without
// trailing spaces.
std::string ShotAt(const Screen& shot, int col, int row) {
  // Columns count from 1 and string positions from 0, hence the subtraction: column 3 starts at
  // index 2.
  std::string s = ShotRow(shot, row).substr(static_cast<size_t>(col - 1));
  // The search is for the single code page 437 byte of the frame. Without a frame to the right,
  // find gives npos and the text runs on to the end of the row.
  s = s.substr(0, s.find('\xB3'));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes UTF-8, unlike the text ShotAt returns, which stays in code page 437 and has to go through
// Cp437ToUtf8 before it can be compared with glyphs.
bool ShotContains(const Screen& shot, std::string_view utf8) {
  return shot.Contains(utf8);
}

class SysCfgTest : public ::testing::Test {
 protected:
  // The date has to agree with the "12-20-26" in kDefaults, because one test compares the file the
  // program creates under this clock with that record byte for byte.
  SysCfgTest() : clock_(platform::DateTime{2026, 12, 20, 0, 10, 30, 0, 0}) {
    platform::SetClock(&clock_);
  }
  // The clock is installed globally and clock_ is a member, so the pointer is taken back here,
  // before the member is destroyed and a later test could read through it.
  ~SysCfgTest() override { platform::SetClock(nullptr); }
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
  // drive.
  void SetUp() override { ASSERT_TRUE(drive_.ok()) << drive_.why(); }

  // The program opens the file by its DOS name; the tests reach the same file through its path on
  // the host.
  std::string FilePath() const { return drive_.Host("TWSYSTEM.DAT"); }

  void WriteFile(const std::vector<uint8_t>& bytes) {
    // Truncating matters when a test writes several files in turn: a shorter one must not keep the
    // tail of the one before. The stream closes at the end of the function, so the bytes are in
    // the file before the program starts.
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void WriteRecord(const SystemRecord& r) { WriteFile({r.bytes().begin(), r.bytes().end()}); }

  // A missing file gives nullopt and an empty one an empty vector, a difference the start-up tests
  // depend on.
  std::optional<std::vector<uint8_t>> ReadFile() const {
    std::ifstream in(FilePath(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Decodes the first record of the file and ignores bytes after it. The size check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value; a missing or short file is
  // reported as a failure and yields an all-zero record.
  SystemRecord FileRecord() const {
    const auto bytes = ReadFile();
    SystemRecord::Image img{};
    EXPECT_TRUE(bytes && bytes->size() >= img.size());
    if (bytes && bytes->size() >= img.size()) std::copy_n(bytes->begin(), img.size(), img.begin());
    return SystemRecord(img);
  }

  // Keys that arrive one at a time, each when the program waits for it.
  void Keys(std::string_view keys) {
    // Queued singly because the screens flush the keyboard before they read a command, which would
    // put keys that had arrived together at risk.
    for (char k : keys) backend_->keys().TypeAfter(10, std::string_view(&k, 1));
  }

  int Run(const std::vector<std::string>& args = {}) {
    // RunProgram hands back the exit code, so a Halt(1) inside the editor arrives here as 1 and
    // the test carries on. The call is qualified because plain Run would find this method.
    return platform::RunProgram([&] { syscfg::Run(args); });
  }

  // The console as it stands now, normally after the run, in UTF-8. A blank row compares equal to
  // an empty string.
  std::string Row(int row) const { return platform::RowUtf8(screen_.console(), row); }
  // One shot per key delivered, taken before the key has its effect: "DN" gives two, shot 0 with
  // the main menu and shot 1 with the usage box. Counting from the end, size() - 2 is the screen
  // that the second-last key acted on.
  const std::vector<Screen>& Shots() const { return backend_->shots(); }
  const std::string& Written() const { return backend_->keys().written(); }

  platform::TestClock clock_;
  testsupport::ShotConsole screen_;
  // This reference and the pointer below look into screen_, so screen_ has to stay declared before
  // them.
  platform::Console& console_ = screen_.console();
  testsupport::ShotBackend* backend_ = &screen_.backend();
  testsupport::ScratchDrive drive_;
};

// The starting point of most tests, whose tables rely on its values: a daily time limit of 60, 10
// log ons per day, a log on limit of 45, one node and a sysop security level of 50, for example.
const SystemRecord kDefaults = bbsdata::DefaultSystemRecord("12-20-26");

// ---- Start-up -----------------------------------------------------------------------------

TEST_F(SysCfgTest, BannerComesFirstWithTheLastBuiltLineOnTop) {
  WriteRecord(kDefaults);
  const auto lines = BannerLines();
  ASSERT_EQ(lines.size(), 3u);
  // Lengths stand in for the wording here; the rows compared below come from the same BannerLines
  // call.
  EXPECT_EQ(lines[0].size(), 36u);
  EXPECT_EQ(lines[1].size(), 22u);
  EXPECT_EQ(lines[2].size(), 22u);
  // "/X" matches no switch, but an argument of any kind makes the run write the record and end
  // without the menu, so the banner is still on the screen afterwards.
  EXPECT_EQ(Run({"/X"}), 0);
  EXPECT_EQ(Row(1), lines[2]);
  EXPECT_EQ(Row(2), lines[1]);
  EXPECT_EQ(Row(3), lines[0]);
  EXPECT_EQ(Row(4), "");
}

TEST(Banner, ThePlainWordingIsNotInTheProgram) {
  std::ifstream in(std::string(TW_BINARY_DIR) + "/syscfg/twsyscfg", std::ios::binary);
  // The program must have been built before this test runs. Without this check a file that cannot
  // be opened would give an empty string, in which no banner line is found, and the test would
  // pass for nothing.
  ASSERT_TRUE(in);
  const std::string program(std::istreambuf_iterator<char>(in), {});
  for (const std::string& line : BannerLines())
    EXPECT_EQ(program.find(line), std::string::npos) << line;
}

TEST_F(SysCfgTest, MissingFileIsCreatedWithTheDefaultsOnYes) {
  Keys("y");
  // The argument keeps the main menu away once the file has been created, so the only key needed
  // is the answer to the offer.
  EXPECT_EQ(Run({"/X"}), 0);
  EXPECT_EQ(Row(5), "TWSYSTEM.DAT not found!");
  EXPECT_EQ(Row(6), "Do you wish to create one? [y/N] Yes");
  const auto bytes = ReadFile();
  ASSERT_TRUE(bytes);
  // Comparing whole vectors checks the length too: a created file holds one record and nothing
  // more.
  EXPECT_EQ(*bytes, std::vector<uint8_t>(kDefaults.bytes().begin(), kDefaults.bytes().end()));
}

TEST_F(SysCfgTest, MissingFileIsNotCreatedWithoutYes) {
  struct Case {
    const char* keys;  // nullptr: no key at all, the offer runs out after 30 seconds
  };
  for (const Case c : {Case{"n"}, Case{"\r"}, Case{nullptr}}) {
    // Enter takes the capital N of [y/N]. With no key queued, the question has to end through its
    // own time limit.
    if (c.keys) Keys(c.keys);
    // The clock runs on from case to case, so the wait is measured as a difference: the last case
    // must move it by at least 30000 ms.
    const int64_t start = clock_.MonotonicMs();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Row(6), "Do you wish to create one? [y/N] No");
    EXPECT_FALSE(ReadFile()) << (c.keys ? c.keys : "no key");
    if (!c.keys) {
      EXPECT_GE(clock_.MonotonicMs() - start, 30000);
    }
  }
}

TEST_F(SysCfgTest, ShortFilesAreCorruptedAndLeftAlone) {
  // A record is 256 bytes, so 255 is the longest file still too short. Size 0 shows that an empty
  // file counts as damaged and is not taken for a missing one.
  for (size_t size : {0u, 100u, 255u}) {
    const std::vector<uint8_t> bytes(size, 0x41);
    WriteFile(bytes);
    // A valid switch is passed to show that the size check comes first: the limit of 90 must not
    // reach the file.
    EXPECT_EQ(Run({"/T90"}), 1) << size;
    EXPECT_EQ(Row(5), "TWSYSTEM.DAT file appears to be corrupted!") << size;
    EXPECT_EQ(Row(6), "Halting!") << size;
    EXPECT_EQ(ReadFile(), bytes) << size;
  }
}

TEST_F(SysCfgTest, AFileThatExistsButCannotBeOpenedIsNeverOfferedForCreation) {
  enum class Hold { kDirectory, kDenyAll };
  for (const Hold hold : {Hold::kDirectory, Hold::kDenyAll}) {
    // Clears what the case before left, which may be a directory that a plain file could not
    // replace.
    fs::remove_all(FilePath());
    int h = -1;
    uint16_t err = 0;
    if (hold == Hold::kDirectory) {
      fs::create_directory(FilePath());
    } else {
      WriteRecord(kDefaults);
      h = testsupport::Coded(platform::dos::Open("TWSYSTEM.DAT", 0x12),
                             &err);  // read/write, deny all
      ASSERT_GE(h, 0) << err;
    }
    // The answer is ready in case the offer does appear; a program that took the failed open for a
    // missing file would then go on to create one.
    Keys("y");
    EXPECT_EQ(Run({"/T90"}), 1);
    EXPECT_FALSE(platform::ScreenContains(console_, "create one"));
    EXPECT_TRUE(platform::ScreenContains(console_, "An error has occurred reading TWSYSTEM.DAT!"));
    if (h >= 0) {
      // The deny-all handle is given up before the file is read back for the comparison. In the
      // directory case h is still -1 and there is nothing to close.
      testsupport::Coded(platform::dos::Close(h), &err);
      EXPECT_EQ(FileRecord(), kDefaults);
    } else {
      EXPECT_TRUE(fs::is_directory(FilePath()));
    }
  }
}

TEST_F(SysCfgTest, LongerFileKeepsEverythingAfterTheFirstRecord) {
  std::vector<uint8_t> bytes(512);
  // The bytes run 3, 10, 17 and so on, so neighbours differ and data shifted by a byte or set to
  // zero would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  WriteFile(bytes);
  EXPECT_EQ(Run({"/T90"}), 0);
  std::vector<uint8_t> expected = bytes;
  // The field is 16 bits wide with the low byte first, so 90 is stored as 90 followed by 0. The
  // other 510 bytes must come back as they were.
  expected[sysfield::kDailyTimeLimit.offset] = 90;
  expected[sysfield::kDailyTimeLimit.offset + 1] = 0;
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(SysCfgTest, GarbageRecordGoesBackUnchangedAndItsMenusDoNotBreak) {
  std::vector<uint8_t> bytes(256);
  // Counts down from 255 to 0, which puts values far outside the usual ranges into flags, numbers
  // and string lengths alike.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xFF - i);
  WriteFile(bytes);
  // Every screen shown and left: nothing changed, so nothing is written.
  Keys("DxNQSQTQQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(), bytes);
  // A run that writes without a change keeps every byte too, odd length bytes included.
  EXPECT_EQ(Run({"/X"}), 0);
  EXPECT_EQ(ReadFile(), bytes);
}

// ---- Command line ---------------------------------------------------------------------------

TEST_F(SysCfgTest, SwitchesSetTheirFieldsAndReportTheStoredValue) {
  struct Change {
    int offset, width;
    int64_t value;
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Change> changes;
    std::vector<std::string> messages;
  };
  // Messages follow the order of the arguments, not of the switch table. "/O/L" and "x/o12" are
  // refused although /O accepts 0, so text that is not a number must come out below 0. 70000 keeps
  // its low 16 bits, 70000 - 65536 = 4464, and 40000 is stored as it is but reported as the signed
  // value 40000 - 65536 = -25536. "/B+X" adds no message because a flag switch must be the whole
  // argument.
  const Case cases[] = {
      {{"/t90", "/l60", "/o3"},
       {{sysfield::kDailyTimeLimit.offset, 2, 90},
        {sysfield::kLogonTimeLimit.offset, 2, 60},
        {sysfield::kDailyLogonLimit.offset, 2, 3}},
       {"■ Setting Daily Time Limit At 90 Minutes!", "■ Setting Log On Limit At 60 Minutes!",
        "■ Setting Daily Log Ons To 3 Per Day!"}},
      {{"/T0", "/L0", "/TX", "/T", "/LT30", "/O/L", "/X", "junk"}, {}, {}},
      {{"/O0", "/V0"},
       {{sysfield::kDailyLogonLimit.offset, 2, 0},
        {sysfield::kRatioViolationSecurity.offset, 2, 0}},
       {"■ Setting Daily Log Ons To 0 Per Day!", "■ Setting U/L Ratio Violation Security To 0!"}},
      {{"/O-1", "/V-7", "/T-3"}, {}, {}},
      {{"/T70000", "/V40000"},
       {{sysfield::kDailyTimeLimit.offset, 2, 70000 & 0xFFFF},
        {sysfield::kRatioViolationSecurity.offset, 2, 40000}},
       {"■ Setting Daily Time Limit At 4464 Minutes!",
        "■ Setting U/L Ratio Violation Security To -25536!"}},
      {{"x/o12"}, {}, {}},  // the number is taken from the third character: "O12"
      {{"/b-", "/d-", "/f-", "/p-", "/s+"},
       {{sysfield::kRequireBirthdate.offset, 1, 0},
        {sysfield::kDoorReturnPassword.offset, 1, 0},
        {sysfield::kTestFilesOnBoot.offset, 1, 0},
        {sysfield::kNewUserDefaultProtocol.offset, 1, 0},
        {sysfield::kScanAllConferences.offset, 1, 1}},
       {"■ Setting New User Birthdate Requirement Off!",
        "■ Setting Door Return Password Requirement Off!", "■ Setting Boot Up Tests Off!",
        "■ New User Default File Transfer Protocol Feature Turned Off!",
        "■ Set To Scan All Msg Conferences!"}},
      {{"/B+", "/D+", "/F+", "/P+", "/S-", "/B+X"},
       {},
       {"■ Setting New User Birthdate Requirement On!",
        "■ Setting Door Return Password Requirement On!", "■ Setting Boot Up Tests On!",
        "■ New User Default File Transfer Protocol Feature Turned On!",
        "■ Set To Scan Only Queued Msg Conferences!"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    WriteRecord(kDefaults);
    // Removes the messages of the previous case, which could otherwise satisfy the row checks
    // below.
    console_.ClrScr();
    EXPECT_EQ(Run(c.args), 0) << name;
    SystemRecord expected = kDefaults;
    // Cases without changes still compare the record: refused switches leave it at the defaults,
    // and so do flags that already had the value asked for.
    for (const Change& ch : c.changes) {
      if (ch.width == 1)
        expected.SetU8(ch.offset, static_cast<uint8_t>(ch.value));
      else
        expected.SetU16(ch.offset, static_cast<uint16_t>(ch.value));
    }
    EXPECT_EQ(FileRecord(), expected) << name;
    // The banner takes rows 1 to 3 and row 4 stays blank, so the first message is on row 5.
    for (size_t i = 0; i < c.messages.size(); ++i)
      EXPECT_EQ(Row(5 + static_cast<int>(i)), c.messages[i]) << name;
    // The row after the last expected message must be empty, which catches a switch that reports
    // something although it was refused.
    EXPECT_EQ(Row(5 + static_cast<int>(c.messages.size())), "") << name;
  }
}

TEST_F(SysCfgTest, ANewFileTakesTheSwitchesAndNoMenuIsShown) {
  Keys("y");
  // The switch works on the record just created, in the same run; the expected file is the
  // defaults with 75 minutes.
  EXPECT_EQ(Run({"/T75"}), 0);
  SystemRecord expected = kDefaults;
  expected.SetU16(sysfield::kDailyTimeLimit.offset, 75);
  EXPECT_EQ(FileRecord(), expected);
  EXPECT_FALSE(platform::ScreenContains(console_, "MAIN MENU"));
}

// ---- Menus ----------------------------------------------------------------------------------

TEST_F(SysCfgTest, MainMenuOffersItsScreensAndQuits) {
  WriteRecord(kDefaults);
  // The "x" belongs to no menu item and must leave no trace: the command row at the end shows only
  // the word for Q.
  Keys("xQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(5), ">>>>>>>>  MAIN MENU <<<<<<<<");
  EXPECT_EQ(Row(6), "<D>... Display Command Line Useage    <N>... Numeric Values");
  EXPECT_EQ(Row(7), "<S>... Sysop Data                     <T>... Toggle Switches");
  EXPECT_EQ(Row(8), "<Q>... Quit");
  EXPECT_EQ(Row(9), "ENTER COMMAND - [D N S T Q]? Quit");
}

TEST_F(SysCfgTest, UsageScreenWaitsForAKeyThatTheMenuThenDrops) {
  WriteRecord(kDefaults);
  Keys("DN");
  EXPECT_EQ(Run(), 0);
  // Two keys, two shots. No Q is queued; once the keys have run out the main menu ends with Quit
  // and code 0, which other tests here use as well.
  ASSERT_EQ(Shots().size(), 2u);
  const Screen& box = Shots()[1];
  EXPECT_TRUE(ShotContains(box, "[ Command Line Useage ]"));
  // Box interior from (2,9): text at (2,2) of it, the prompt on its last row.
  EXPECT_EQ(ShotAt(box, 3, 10).substr(0, 67),
            "/L[x] = Log On Time Limit...................[x] = Number Of Minutes");
  // Interior row 11 of a box whose interior begins on screen row 9 is screen row 19; the prompt
  // two rows further down is on row 21.
  EXPECT_EQ(ShotAt(box, 2, 19).substr(0, 75),
            "   /S- = Scan Queued Msg Conferences Only    /S+ = Scan All Msg Conferences");
  EXPECT_EQ(ShotAt(box, 2, 21), "                      Press you favorite key to continue");
  // The key that ended the screen did not open the numeric screen; the box is gone.
  EXPECT_FALSE(platform::ScreenContains(console_, "[ Numeric Values ]"));
  // Row 10 lay under the box, so finding it blank shows that closing the box brought back the
  // screen beneath.
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(Row(9), "ENTER COMMAND - [D N S T Q]? Quit");
}

TEST_F(SysCfgTest, EachToggleFlipsItsFieldShowsItAndIsWrittenOnLeaving) {
  struct Case {
    char key;
    int offset, row;
    const char* shownAfter;
  };
  const Case cases[] = {
      {'A', sysfield::kUsPhoneFormat.offset, 2, "No"},
      {'B', sysfield::kConvertFileDescription.offset, 3, "Off"},
      {'C', sysfield::kUploadedByDescription.offset, 4, "Yes"},
      {'D', sysfield::kPasswordFailureComment.offset, 5, "Yes"},
      {'E', sysfield::kNewUserDefaultProtocol.offset, 6, "No"},
      {'F', sysfield::kRequireBirthdate.offset, 7, "No"},
      {'G', sysfield::kScanAllConferences.offset, 8, "Yes"},
      {'H', sysfield::kComprehensiveUploadSearch.offset, 9, "Off"},
      {'I', sysfield::kTestFilesOnBoot.offset, 10, "No"},
      {'J', sysfield::kDoorReturnPassword.offset, 11, "Off"},
      {'K', sysfield::kSearchCdRomListings.offset, 12, "On"},
      {'L', sysfield::kRipGraphics.offset, 13, "No"},
      {'M', sysfield::kInternationalChars.offset, 14, "Yes"},
  };
  for (const Case& c : cases) {
    WriteRecord(kDefaults);
    // Setting bit 0x20 turns the capital into a small letter, 'A' (0x41) into 'a' (0x61), so the
    // test also shows that commands work in either case. The first Q leaves the screen and writes,
    // the second quits.
    Keys(std::string("T") + static_cast<char>(c.key | 0x20) + "QQ");
    EXPECT_EQ(Run(), 0) << c.key;
    SystemRecord expected = kDefaults;
    // The flags in the default record are 0 or 1, so XOR with 1 gives the opposite value whichever
    // way one starts.
    expected.SetU8(c.offset, kDefaults.U8(c.offset) ^ 1);
    EXPECT_EQ(FileRecord(), expected) << c.key;
    // Box interior from (14,7): the value at column 38 of the item's row.
    const Screen& shot = Shots()[Shots().size() - 2];
    // The interior starts one column and one row inside the box corner at (13,6), so column 38 is
    // screen column 51 and item A, on interior row 2, is on screen row 8.
    EXPECT_EQ(ShotAt(shot, 13 + 38, 6 + c.row), c.shownAfter) << c.key;
    EXPECT_EQ(ShotAt(shot, 13 + 3, 6 + c.row).substr(0, 2), std::string("<") + c.key) << c.key;
  }
  // Keys T, m, Q, Q gave the last four shots, so the third from the end was taken before the
  // toggle was pressed.
  const Screen& first = Shots()[Shots().size() - 3];  // the screen as it opened
  EXPECT_EQ(ShotAt(first, 16, 8).substr(0, 38), "<A> U.S. Phone Format............: Yes");
  EXPECT_EQ(ShotAt(first, 14, 22), "  ENTER COMMAND - [A B C D E F G H I J K L M Q]?");
}

TEST_F(SysCfgTest, AScreenIsWrittenOnlyWhenSomethingWasDone) {
  struct Case {
    const char* keys;
    bool written;
  };
  const Case cases[] = {
      {"TQ", false},      {"TAAQ", true},    // toggled back: the unchanged record is written again
      {"NQ", false},      {"NK9\rQ", true},  // entered but refused: written again
      {"NK\x1bQ", false}, {"SQ", false},    {"SAbob\rnQ", false}, {"DxQ", false},
  };
  for (const Case& c : cases) {
    WriteRecord(kDefaults);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // The timestamp is set two days back so that any write changes it, even one that puts the same
    // bytes into the file. The record ends up equal to the defaults in each case, so its contents
    // could not tell the two outcomes apart.
    fs::last_write_time(FilePath(), old);
    Keys(c.keys);
    EXPECT_EQ(Run(), 0) << c.keys;
    // Pressing Escape at a prompt or answering "n" counts as nothing done. Toggling twice, or
    // entering a number that the field then refuses, counts as something done.
    EXPECT_EQ(fs::last_write_time(FilePath()) != old, c.written) << c.keys;
    EXPECT_EQ(FileRecord(), kDefaults) << c.keys;
  }
}

TEST_F(SysCfgTest, NumericEntriesAreStoredOnlyWhenTheyPassTheirTest) {
  struct Case {
    char key;
    std::string typed;
    int width;  // 1, 2 or 4 bytes
    int offset;
    int64_t stored;
    const char* shown;
  };
  // Two limits show up here. The prompt cuts off surplus digits, so 65535 in a four-digit entry
  // becomes 6553; the field's range then refuses values such as 300 nodes or 5 description lines,
  // and the old value stays. An empty entry and Escape keep the old value too.
  const Case cases[] = {
      {'A', "-5\r", 4, sysfield::kCallerNumber.offset, 1234, "1234"},
      {'A', "123456789\r", 4, sysfield::kCallerNumber.offset, 123456789, "123456789"},
      {'B', "999\r", 2, sysfield::kCallsToday.offset, 999, "999"},
      {'F', "\r", 2, sysfield::kDailyTimeLimit.offset, 60, "60"},
      {'G', "\x1b", 2, sysfield::kDailyLogonLimit.offset, 10, "10"},
      {'H', "1-2\r", 2, sysfield::kLogonTimeLimit.offset, 45, "45"},
      {'K', "5\r", 1, sysfield::kFileDescriptionLines.offset, 1, "1"},
      {'K', "0\r", 1, sysfield::kFileDescriptionLines.offset, 1, "1"},
      {'K', "4\r", 1, sysfield::kFileDescriptionLines.offset, 4, "4"},
      {'L', "65535\r", 2, sysfield::kMaxUsers.offset, 6553, "6553"},  // four digits at most
      {'M', "300\r", 1, sysfield::kNumberOfNodes.offset, 1, "1"},
      {'M', "255\r", 1, sysfield::kNumberOfNodes.offset, 255, "255"},
      {'N', "2\r", 1, sysfield::kNoKeyTimeLimit.offset, 3, "3"},
      {'N', "9\r", 1, sysfield::kNoKeyTimeLimit.offset, 9, "9"},
      {'O', "-1\r", 2, sysfield::kRatioViolationSecurity.offset, 5, "5"},
      {'O', "9999\r", 2, sysfield::kRatioViolationSecurity.offset, 9999, "9999"},
      {'P', "2048\r", 4, sysfield::kUploadDiskSpace.offset, 2048, "2048K"},
  };
  SystemRecord base = kDefaults;
  // Gives the caller number a recognizable value, so that refusing -5 can be told from storing
  // something else.
  base.SetI32(sysfield::kCallerNumber.offset, 1234);
  for (const Case& c : cases) {
    const std::string what = std::string(1, c.key) + " " + c.typed;
    WriteRecord(base);
    Keys(std::string("N") + c.key + c.typed + "QQ");
    EXPECT_EQ(Run(), 0) << what;
    SystemRecord expected = base;
    if (c.width == 1) expected.SetU8(c.offset, static_cast<uint8_t>(c.stored));
    if (c.width == 2) expected.SetU16(c.offset, static_cast<uint16_t>(c.stored));
    if (c.width == 4) expected.SetI32(c.offset, static_cast<int32_t>(c.stored));
    EXPECT_EQ(FileRecord(), expected) << what;
    // Box interior from (9,4): the value at column 35 of the item's row.
    const Screen& shot = Shots()[Shots().size() - 2];
    // Screen row is box top 3, plus 2 for the first item, plus the letter's distance from A: 'P'
    // gives 3 + 2 + 15 = 20.
    EXPECT_EQ(ShotAt(shot, 8 + 35, 3 + 2 + (c.key - 'A')), c.shown) << what;
  }
}

TEST_F(SysCfgTest, SysopNamesAreCapitalizedAndTheUnconfiguredNameIsShownAsSuch) {
  struct Case {
    std::string keys;
    Field field;
    std::string stored;
    int row;
    std::string shown;
  };
  // "Not" is what an unconfigured record holds as sysop name. Typing "not" is capitalized to the
  // same text, so it is stored as a name yet shown as Unconfigured. Capitals also follow an
  // apostrophe, as in O'Brien, and the remaining letters become small.
  const Case cases[] = {
      {"AjOHN o'brien\ry", sysfield::kSysopName, "John O'Brien", 2, "John O'Brien"},
      {"Anot\ry", sysfield::kSysopName, "Not", 2, "Unconfigured"},
      {"AJohn\rn", sysfield::kSysopName, "Not", 2, "Unconfigured"},
      {"A   \ry", sysfield::kSysopName, "Not", 2, "Unconfigured"},
      {"Bthe boss\ry", sysfield::kSysopUserName, "The Boss", 3, "The Boss"},
      {"D01-02-99\ry", sysfield::kBbsStartDate, "01-02-99", 5, "01-02-99"},
  };
  for (const Case& c : cases) {
    WriteRecord(kDefaults);
    Keys("S" + c.keys + "QQ");
    EXPECT_EQ(Run(), 0) << c.keys;
    SystemRecord expected = kDefaults;
    expected.SetStr(c.field, c.stored);
    EXPECT_EQ(FileRecord(), expected) << c.keys;
    // Box interior from (9,15): values at column 30.
    EXPECT_EQ(ShotAt(Shots()[1], 8 + 30, 14 + 2), "Unconfigured") << c.keys;
    EXPECT_EQ(ShotAt(Shots()[Shots().size() - 2], 8 + 30, 14 + c.row), c.shown) << c.keys;
  }
}

TEST_F(SysCfgTest, ControlBytesInStoredTextsShowAsGlyphsAndKeepTheLayout) {
  SystemRecord r = kDefaults;
  // Written as plain output, these bytes would move the cursor or ring the bell; here they must
  // each take one cell as a glyph.
  r.SetStr(sysfield::kSysopName, "A\nB");
  r.SetStr(sysfield::kSysopUserName, "C\rD\aE\bF");
  r.SetStr(sysfield::kBbsStartDate, std::string(18, '\n'));
  WriteRecord(r);
  Keys("SQQ");
  EXPECT_EQ(Run(), 0);
  // Box interior from (9,15): labels at column 3, values at column 30.
  const Screen& shot = Shots()[1];
  EXPECT_EQ(platform::Cp437ToUtf8(ShotAt(shot, 8 + 30, 14 + 2)), "A◙B");
  EXPECT_EQ(platform::Cp437ToUtf8(ShotAt(shot, 8 + 30, 14 + 3)), "C♪D•E◘F");
  std::string lineFeeds;
  for (int i = 0; i < 18; ++i) lineFeeds += "◙";
  EXPECT_EQ(platform::Cp437ToUtf8(ShotAt(shot, 8 + 30, 14 + 5)), lineFeeds);
  // Each label must still begin at column 3 of its own row, which a line feed carried out inside a
  // value would have upset.
  for (int row = 2; row <= 6; ++row)
    EXPECT_EQ(ShotAt(shot, 8 + 3, 14 + row).substr(0, 3),
              std::string("<") + "ABCDE"[row - 2] + ">");
  // The 0x07 in the user name has to be drawn and not sounded.
  EXPECT_EQ(backend_->keys().bells(), 0);
  EXPECT_EQ(FileRecord(), r);
}

TEST_F(SysCfgTest, SecurityLevelTakesNumbersFromZeroUp) {
  // 50 is the default level, so the refused -3 leaves it standing, while 0 is a real value and is
  // stored.
  for (const auto& [typed, stored] : {std::pair{"75\r", 75}, {"-3\r", 50}, {"0\r", 0}}) {
    WriteRecord(kDefaults);
    Keys(std::string("SE") + typed + "QQ");
    EXPECT_EQ(Run(), 0) << typed;
    EXPECT_EQ(FileRecord().U16(sysfield::kSysopSecurity.offset), stored) << typed;
    EXPECT_EQ(ShotAt(Shots()[Shots().size() - 2], 8 + 30, 14 + 6), std::to_string(stored));
  }
}

TEST_F(SysCfgTest, PasswordIsStoredScrambledAndNeverShown) {
  // 28 characters, as many as the field can hold, so that leftovers behind a shorter new password
  // would be noticed.
  const std::string kOld = "Old Secret Of Twenty Letters";
  SystemRecord base = kDefaults;
  base.SetStr(sysfield::kDropToDosPassword, bbsdata::ScrambleText(kOld));
  struct Case {
    const char* keys;
    std::string stored;  // plain form
  };
  // The semicolon comes out as a space, and backspace removes typed characters before the answer
  // is taken. Answering "n" or pressing Escape keeps the old password.
  const Case cases[] = {
      {"Cmr smith;jones\ry", "Mr Smith Jones"},
      {"Cmr smith;jones\rn", kOld},
      {"Csmith\x1b", kOld},
      {"Cab\x08\x08smith\ry", "Smith"},
  };
  for (const Case& c : cases) {
    WriteRecord(base);
    Keys(std::string("S") + c.keys + "QQ");
    EXPECT_EQ(Run(), 0) << c.keys;
    const SystemRecord r = FileRecord();
    EXPECT_EQ(r.Str(sysfield::kDropToDosPassword), bbsdata::ScrambleText(c.stored)) << c.keys;
    // Nothing of the longer old password stays behind a new one.
    const auto field = r.bytes().begin() + sysfield::kDropToDosPassword.offset + 1;
    EXPECT_TRUE(std::all_of(field + static_cast<long>(c.stored.size()), field + 28, [](uint8_t b) {
      return b == 0;
    })) << c.keys;
    for (const Screen& shot : Shots()) {
      // The search leaves out the first letter, so it finds the name whether or not it has been
      // capitalized yet.
      EXPECT_FALSE(ShotContains(shot, "mith")) << c.keys;
      EXPECT_FALSE(ShotContains(shot, "Old")) << c.keys;
    }
    // The row of 28 stars does not depend on the stored password, so it gives away nothing about
    // its length.
    EXPECT_EQ(ShotAt(Shots()[1], 8 + 30, 14 + 4), std::string(28, '*'));
    EXPECT_EQ(Written().find("mith"), std::string::npos) << c.keys;
  }
  // The question shows one "*" per character of the capitalized answer.
  EXPECT_TRUE(ShotContains(Shots()[Shots().size() - 3], "*****, correct? [y/n]"));
}

// The nodes go on counting while the sysop edits: leaving a screen writes what the sysop changed
// and keeps what a node wrote meanwhile, also when the node changes the file again later.
TEST_F(SysCfgTest, LeavingAScreenKeepsWhatANodeWroteMeanwhile) {
  WriteRecord(kDefaults);
  // Plays the other node: it reads the file as it is at that moment, changes its own fields and
  // writes the whole record back behind the editor's back.
  auto node = [&](auto change) {
    SystemRecord r = FileRecord();
    change(r);
    WriteRecord(r);
  };
  // n counts keys from 0, so for "TLQTMQQ" 1 is the L on the first visit and 4 is the M on the
  // second.
  backend_->OnKey([&](size_t n) {
    if (n == 1)  // while the Toggle Switches screen is open
      node([](SystemRecord& r) {
        r.SetU16(sysfield::kCallsToday.offset, 7);
        r.SetI32(sysfield::kCallerNumber.offset, 1001);
      });
    if (n == 4)  // after the first write, on the second visit
      node([](SystemRecord& r) {
        r.SetU16(sysfield::kCallsToday.offset, 8);
        r.SetU8(sysfield::kRipGraphics.offset, 1);
      });
  });
  Keys("TLQTMQQ");
  EXPECT_EQ(Run(), 0);
  // The sysop switched RIP Graphics off on the first visit and the node switched it on again
  // before the second write. It must end on, as in the defaults, so the second write may carry
  // only what changed since the first.
  SystemRecord expected = kDefaults;
  expected.SetU16(sysfield::kCallsToday.offset, 8);
  expected.SetI32(sysfield::kCallerNumber.offset, 1001);
  expected.SetU8(sysfield::kInternationalChars.offset, 1);
  EXPECT_EQ(FileRecord(), expected);
}

// Another node holding the record locked (it is writing it) is an error at once, never a
// "corrupted" file and never a record written over the other node's.
TEST_F(SysCfgTest, ARecordLockedByAnotherNodeIsAnErrorAtOnce) {
  struct Case {
    bool lockedAtStart;
    const char* message;
  };
  for (const Case c : {Case{true, "An error has occurred reading TWSYSTEM.DAT!"},
                       Case{false, "An error has occurred writing TWSYSTEM.DAT!"}}) {
    WriteRecord(kDefaults);
    uint16_t err = 0;
    // Read/write with sharing allowed to others: the program can still open the file and runs into
    // the locked range instead.
    const int h = testsupport::Coded(platform::dos::Open("TWSYSTEM.DAT", 0x42), &err);
    ASSERT_GE(h, 0) << err;
    auto lock = [&] {
      ASSERT_TRUE(testsupport::Coded(platform::dos::LockRange(h, 0, 256, false), &err)) << err;
    };
    if (c.lockedAtStart) lock();
    SystemEditor editor;
    // The steps are called directly because in the second case the lock has to fall between
    // reading the record and writing it, and Run has no place to step in.
    const int code = platform::RunProgram([&] {
      EnsureSystemFile(editor);
      if (!c.lockedAtStart) lock();
      // A real change, so that a write which got past the lock would show up in the comparison at
      // the end.
      editor.record.SetU16(sysfield::kDailyTimeLimit.offset, 90);
      EndUnlessWritten(WriteSystemRecord(editor));
    });
    EXPECT_EQ(code, 1) << c.message;
    EXPECT_TRUE(platform::ScreenContains(console_, c.message)) << Written();
    EXPECT_TRUE(platform::ScreenContains(console_, "Operation Halting!!!"));
    // Passing true releases the range, and the handle is closed, before the file is read back.
    testsupport::Coded(platform::dos::LockRange(h, 0, 256, true), &err);
    testsupport::Coded(platform::dos::Close(h), &err);
    EXPECT_EQ(FileRecord(), kDefaults) << c.message;
  }
}

}  // namespace
}  // namespace syscfg
