/*
 * Runs the whole maintainer against a scratch help file with scripted keys. A test writes the
 * file, queues its keys, calls Run, and then compares screen rows, bells and file bytes. EndRow
 * and EndScreen show the moment the keys ran out; after that the program reads ESC, which drops an
 * open edit and then leaves the menu, so no script needs to quit by itself. Row and con show the
 * screen left after the program has ended. Tests that loop over a table call NewSession first and
 * write the file again, because files outlive a session.
 */
#include "helpmaint/twhelp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helpmaint/tests/help_fixture.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "testsupport/coded.h"

namespace helpmaint {
namespace {

using testing::Ext;
using testing::Numbered;
using testing::Record;
namespace key = platform::key;

// kEsc is a plain code; the others are extended keys, which MenuKey passes over.
const std::string kUp = Ext(key::kUp), kDown = Ext(key::kDown), kLeft = Ext(key::kLeft),
                  kRight = Ext(key::kRight), kHome = Ext(key::kHome), kEnd = Ext(key::kEnd),
                  kDel = Ext(key::kDel), kIns = Ext(key::kIns), kF1 = Ext(key::kF1),
                  kPgDn = Ext(key::kPgDn), kEsc = "\x1b";

// The heading ShowRecord writes for the 1-based record n. The title is taken from TopicTitle, so
// the titles themselves are pinned only where a test spells one out.
std::string Heading(int n, int count) {
  return "Record Number [" + std::to_string(n) + " of " + std::to_string(count) + "]  - \"" +
         std::string(TopicTitle(n)) + "\"";
}

// Raw bytes are compared rather than texts, so that length fields and whatever stands behind a
// short text count as well.
std::string Bytes(const std::vector<HelpRecord>& recs) {
  std::string s;
  for (const auto& r : recs) s.append(reinterpret_cast<const char*>(&r), sizeof r);
  return s;
}

// The letter tells the record and the digit the line, so a row on the screen shows where it came
// from.
const std::vector<HelpRecord> kThree = {Record({"a1", "a2", "a3", "a4", "a5", "a6"}),
                                        Record({"b1", "b2", "b3", "b4", "b5", "b6"}),
                                        Record({"c1"})};

class Maintainer : public testing::HelpTest {};

// StartupScreen pauses three times for kLogoStepMs and then waits kStartupWaitMs; the extra 1000
// ms let that last wait run out before G arrives, otherwise G would be swallowed as the key that
// ends the screen.
TEST_F(Maintainer, StartUpTitleMenuAndClosingScreen) {
  WriteFile(kThree);
  // No key in time: the start-up screen ends by itself and the keys go to the menu.
  Later(3 * kLogoStepMs + kStartupWaitMs + 1000, "G2\r");
  EXPECT_EQ(Run(), 0);

  const std::string across = "═════════════════════════════════════════";
  EXPECT_EQ(EndRow(1), std::string(18, ' ') + "╔" + across + "╗");
  EXPECT_EQ(EndRow(2), std::string(18, ' ') + "║     - MAINTAIN TARNWICK HELP FILE -     ║");
  EXPECT_EQ(EndRow(7), std::string(18, ' ') + "╚" + across + "╝");
  EXPECT_EQ(EndRow(11), Heading(2, 3));
  EXPECT_EQ(EndRow(13), "b1");
  EXPECT_EQ(EndRow(20), "       <+> Next Help Record  <-> Previous Help Record  <A>dd Help Record");
  EXPECT_EQ(EndRow(21), "             <G>et Help Record   <C>hange Help Record   <Q>uit");
  // The menu writes a blank after the colon; rows are compared without their trailing blanks.
  EXPECT_EQ(EndRow(23), std::string(30, ' ') + "Enter Selection:");
  EXPECT_EQ(EndRow(24), "Insert Inactive!");
  // The box has 41 columns inside and one for each side, so it spans columns 19 to 61, and column
  // 18 is the nearest cell outside it.
  EXPECT_EQ(EndAttr(19, 1), 0x1F);  // the title box is white on blue
  EXPECT_EQ(EndAttr(60, 7), 0x1F);
  EXPECT_EQ(EndAttr(18, 1), 0x0F);  // the rest of the screen white on black
  EXPECT_EQ(EndAttr(1, 13), 0x0F);

  // The closing screen: brown frame, black shadow, blue panel with light grey text.
  EXPECT_EQ(Row(7).substr(18, 41), "MAINTAIN TARNWICK HELP FILE - Version 3.3");
  // Several cells lie on either side of an edge: on row 5 column 2 is outside and column 3 is
  // frame, on row 6 column 4 is frame and column 5 panel. A picture shifted by one column fails
  // here.
  const struct {
    int col, row;
    uint8_t attr;
  } cells[] = {{2, 5, 0x07},   {3, 5, 0x67},   {78, 23, 0x67}, {4, 6, 0x67},  {5, 6, 0x17},
               {75, 21, 0x17}, {76, 22, 0x07}, {6, 22, 0x67},  {19, 7, 0x17}, {1, 24, 0x07}};
  for (const auto& c : cells)
    EXPECT_EQ(platform::AttrAt(con(), c.col, c.row), c.attr) << c.col << "," << c.row;
  EXPECT_EQ(con().WhereX(), 1);
  EXPECT_EQ(con().WhereY(), 24);
  EXPECT_EQ(con().TextAttr(), 0x07);
}

TEST_F(Maintainer, KeyThatEndsTheStartUpScreenDoesNotReachTheMenu) {
  WriteFile(kThree);
  // Passing false leaves out the leading space, so Q itself ends the start-up screen. Were it
  // handed on to the menu, the program would quit before it read G2.
  Keys("QG2\r", false);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(EndRow(11), Heading(2, 3));
  EXPECT_LT(clock().MonotonicMs(), kLogoStepMs);  // a key cuts the pauses short
}

TEST_F(Maintainer, NextAndPreviousWrapAtBothEnds) {
  // From record 1, "-" computes index 1 - 2 = -1 and wraps to count - 1 = 2, which is record 3.
  // From record 3, "+" finds the position no longer below the count and goes to index 0. PgDn is
  // ignored at the menu.
  const struct {
    std::string keys;
    int shown;
  } cases[] = {{"", 1},    {"+", 2},  {"-", 3},     {"-+", 1},    {"++", 3},
               {"+++", 1}, {"--", 2}, {"G3\r+", 1}, {"G2\r-", 1}, {kPgDn + "+", 2}};
  for (const auto& c : cases) {
    NewSession();
    WriteFile(kThree);
    Keys(c.keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(EndRow(11), Heading(c.shown, 3)) << c.keys;
    EXPECT_EQ(bells(), 0) << c.keys;
  }
}

TEST_F(Maintainer, EmptyFileShowsNothingAndOffersTopicOne) {
  // In an empty file "+" asks for index 0 and "-" for index -1; ShowRecord returns silently on
  // both. G1 does ring, since AskRecord finds 1 above the count of 0.
  Keys("+-G1\rA");  // the keys run out in the editor of line 1
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(FileExists());
  EXPECT_EQ(FileBytes(), "");
  EXPECT_EQ(written().find("Record Number [1 of"), std::string::npos);
  EXPECT_EQ(bells(), 1);  // for G
  EXPECT_EQ(EndRow(9), "Creating Record Number [1]  - \"Page The Sysop\"");
  EXPECT_EQ(EndRow(10),
            R"(Enter 6 lines - Begin with ";" for blank line or "\" for no line - ESC to abort)");
  EXPECT_EQ(EndRow(11), "   [" + std::string(60, '-') + "]");
  EXPECT_EQ(EndRow(12), "1:");
}

TEST_F(Maintainer, RecordDisplayFollowsTheLineConventions) {
  // The length is set to 200 below although a line holds 60, so the display must cut it at 60. The
  // bytes for line feed, bell and carriage return must appear as glyphs; acted upon, they would
  // break the row or ring the bell.
  HelpRecord damaged = Record({std::string(60, 'x'), "A\nB\aC\r", "\\", "\\", "\\", "\\"});
  damaged.line1.length = 200;
  const struct {
    HelpRecord rec;
    std::vector<std::string> rows;  // rows 12 to 19
  } cases[] = {
      {Record({"Hello", ";comment", "\\hidden", "", "World", "\\x"}),
       {"", "Hello", "", "", "World", "", "", ""}},
      {Record({"\\1", "\\2", "\\3", "\\4", "\\5", "\\6"}), {"", "", "", "", "", "", "", ""}},
      {damaged, {"", std::string(60, 'x'), "A◙B•C♪", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    NewSession();
    WriteFile({c.rec});
    Keys("");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(EndRow(11), Heading(1, 1));
    for (int r = 12; r <= 19; ++r) EXPECT_EQ(EndRow(r), c.rows[r - 12]) << "row " << r;
    EXPECT_EQ(bells(), 0);
  }
}

TEST_F(Maintainer, AddingThe55thRecordThenTheMaximum) {
  WriteFile(Numbered(54));
  const std::string before = FileBytes();
  Keys("Aone\rtwo\r\r\r\r;six\rY");
  EXPECT_EQ(Run(), 0);
  const auto recs = FileRecords();
  ASSERT_EQ(recs.size(), 55u);
  EXPECT_EQ(FileBytes().substr(0, before.size()), before);
  EXPECT_EQ(Bytes({recs[54]}), Bytes({Record({"one", "two", "", "", "", ";six"})}));
  EXPECT_NE(written().find("Creating Record Number [55]  - \"ORBELL (QWK Mail System)\""),
            std::string::npos);
  EXPECT_NE(written().find("Add another help record? [y/n] "), std::string::npos);
  EXPECT_NE(written().find("The maximum number of records"), std::string::npos);
  EXPECT_NE(written().find("are already written!"), std::string::npos);
  EXPECT_EQ(bells(), 1);
  // The message has gone again and the new record is shown.
  EXPECT_EQ(EndRow(11), Heading(55, 55));
  EXPECT_EQ(EndRow(13), "one");
  // Six shown lines fill rows 13 to 18, so the question stood on row 19; AddRecords clears that
  // row as it ends.
  EXPECT_EQ(EndRow(19), "");
  EXPECT_EQ(EndScreen().find("maximum"), std::string::npos);
}

TEST_F(Maintainer, AddKeepsALineReturnedToWithUp) {
  Keys("Aabc\rdef" + kUp + kEnd + "X\r\r\r\r\r\rn");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes(), Bytes({Record({"abcX", "def"})}));
  EXPECT_EQ(EndRow(11), Heading(1, 1));
  EXPECT_EQ(EndRow(13), "abcX");
  EXPECT_EQ(EndRow(19), "");  // the question is cleared when adding ends
}

TEST_F(Maintainer, ChangeListsTheStoredLinesUnderTheHeading) {
  WriteFile(kThree);
  Keys("C2\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(EndRow(9), "Creating Record Number [2]  - \"Goodbye & Log Off\"");
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(EndRow(11 + n), std::to_string(n) + ": b" + std::to_string(n));
  EXPECT_EQ(FileBytes(), Bytes(kThree));
}

TEST_F(Maintainer, ChangeWithUpOnLineThreeKeepsTheEditedLineTwo) {
  WriteFile(kThree);
  Keys("C2\r\r" + kEnd + "X\r" + kUp + kEnd + "Y\r\r\r\r\r");
  EXPECT_EQ(Run(), 0);
  const auto recs = FileRecords();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(Bytes(recs),
            Bytes({kThree[0], Record({"b1", "b2XY", "b3", "b4", "b5", "b6"}), kThree[2]}));
  EXPECT_EQ(EndRow(11), Heading(2, 3));
  EXPECT_EQ(EndRow(14), "b2XY");
}

TEST_F(Maintainer, EditThatDoesNotPassLineSixWritesNothing) {
  const struct {
    std::string keys;
    int shown;  // the record shown afterwards; 0: the keys run out inside the editor
  } cases[] = {
      {"C2\rnew\r" + kEsc, 2}, {"C2\r\r\r\r\r" + kEnd + "Z" + kEsc, 2},
      {"C2\r\r\r\r\r\r", 0},   {"G1\rAfresh\r" + kEsc, 3},
      {"Afresh\r\r\r\r\r", 0},
  };
  for (const auto& c : cases) {
    NewSession();
    WriteFile(kThree);
    Keys(c.keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FileBytes(), Bytes(kThree)) << c.keys;
    if (c.shown) {
      EXPECT_EQ(EndRow(11), Heading(c.shown, 3)) << c.keys;
      EXPECT_EQ(EndRow(9), "") << c.keys;
    }
  }
}

// Typing overwrites unless Ins has been pressed. Backspace puts a blank in place of the character
// and does not close the gap, whereas Del does. The last column takes no typed character: of sixty
// x only 59 are stored, and on a full line a Z typed on character 60 is lost without a bell, while
// on character 59 it lands. Inserting into a full line, further left, is refused with a bell.
TEST_F(Maintainer, LineEditorKeys) {
  const std::string full(60, 'f');
  const struct {
    std::string line;
    std::string keys;
    std::string result;
    int bells;
  } cases[] = {
      {"abc", kEnd + "\b", "ab ", 0},
      {"abc", "\b", "abc", 0},
      {"abc", kRight + "\b", " bc", 0},
      {"abc", "Z", "Zbc", 0},
      {"abc", kIns + "Z", "Zabc", 0},
      {"abc", kIns + kIns + "Z", "Zbc", 0},
      {"abc", kEnd + "de", "abcde", 0},
      {"abc", kDel, "bc", 0},
      {"abc", kRight + kRight + kDel, "ab", 0},
      {"abc", kEnd + kDel, "abc", 0},
      {"abc", kLeft + "Q", "Qbc", 0},
      {"abc", kRight + kRight + kRight + kRight + kRight + "d", "abcd", 0},
      {"abc", kEnd + kHome + "X", "Xbc", 0},
      {"abc", kUp + "Z", "Zbc", 0},  // Up on line 1 does nothing
      {"abc", kF1 + kPgDn + "\tZ", "Zbc", 0},
      {"", std::string(60, 'x'), std::string(59, 'x'), 0},
      {full, kIns + "Z", full, 1},
      {full, kEnd + kLeft + "Z", full, 0},
      {full, kEnd + kLeft + kIns + "Z", full, 0},
      {full, kEnd + kLeft + kLeft + "Z", std::string(58, 'f') + "Zf", 0},
  };
  for (const auto& c : cases) {
    NewSession();
    WriteFile({Record({c.line, "two"})});
    Keys("C1\r" + c.keys + kDown + "\r\r\r\r\r");
    EXPECT_EQ(Run(), 0);
    const auto recs = FileRecords();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(Bytes(recs), Bytes({Record({c.result, "two"})})) << c.line << " / " << c.keys;
    EXPECT_EQ(bells(), c.bells) << c.keys;
  }
}

TEST_F(Maintainer, InsertStateIsShownOnRow24) {
  // The state is a keyboard flag of the console and not the editor's own, which is why Ins works
  // at the menu too and the row is kept up to date in both places.
  const struct {
    std::string keys;
    const char* shown;
  } cases[] = {{"", "Insert Inactive!"},
               {kIns, "Insert Active!"},
               {kIns + kIns, "Insert Inactive!"},
               {"C1\r" + kIns, "Insert Active!"}};
  for (const auto& c : cases) {
    NewSession();
    WriteFile(kThree);
    Keys(c.keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(EndRow(24), c.shown) << c.keys;
  }
}

TEST_F(Maintainer, RecordNumberEntry) {
  // The entry holds four characters, so 12345 cannot come through whole, and even 1234 is above
  // 12. Leading blanks are skipped, but the blank inside "1 2" stops the parse. Bare Enter and ESC
  // come back as control characters that do not parse, so they ring like any other bad number.
  // After a refusal record 1 is still the one shown.
  const struct {
    std::string keys;
    int shown;  // 0: a bell and nothing else
  } cases[] = {
      {"G$A\r", 10},   {"G$a\r", 10}, {"G10\r", 10}, {"G+3\r", 3},  {"G012\r", 12},
      {"G1\b5\r", 5},  {"G 7\r", 7},  {"G0\r", 0},   {"G13\r", 0},  {"G-1\r", 0},
      {"G\r", 0},      {"GX\r", 0},   {"G$\r", 0},   {"G1 2\r", 0}, {"G12345\r", 0},
      {"G" + kEsc, 0}, {"C99\r", 0},  {"C\r", 0},    {"g4\r", 4},
  };
  for (const auto& c : cases) {
    NewSession();
    WriteFile(Numbered(12));
    Keys(c.keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(EndRow(11), Heading(c.shown ? c.shown : 1, 12)) << c.keys;
    EXPECT_EQ(bells(), c.shown ? 0 : 1) << c.keys;
    EXPECT_EQ(FileBytes(), Bytes(Numbered(12)));
  }
}

TEST(RecordNumber, Parsing) {
  // The sign comes before the "$", so "-$A" is -10. Zero and negative numbers parse here; it is
  // AskRecord that refuses numbers below 1 or above the count.
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"12", 12}, {"$A", 10}, {"$ff", 255}, {"-3", -3}, {"+0", 0},
               {"  5", 5}, {"", {}},   {"$", {}},    {"-", {}},  {"5 ", {}},
               {"1A", {}}, {"$G", {}}, {"\x1b", {}}, {"\r", {}}, {"-$A", -10}};
  for (const auto& c : cases) EXPECT_EQ(ParseRecordNumber(c.text), c.value) << c.text;
}

TEST_F(Maintainer, FilesWrittenElsewhere) {
  // More than the 55 records the maintainer would add: shown, but nothing more is added.
  WriteFile(Numbered(56));
  // "-" wraps from record 1 to 56, beyond the known topics. A then finds 56 records, rings with
  // the maximum message and shows the same record again.
  Keys("-A");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(EndRow(11), "Record Number [56 of 56]  - \"Unknown\"");
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(FileBytes(), Bytes(Numbered(56)));

  // A torn last record is no record; an added record takes its place.
  NewSession();
  WriteFile(Numbered(2), "torn");
  // Two records and four stray bytes count as 2, so "-" goes to record 2 and the added one is
  // written at offset 732, over those bytes.
  Keys("-" + std::string("Anew\r\r\r\r\r\rn"));
  EXPECT_EQ(Run(), 0);
  const auto recs = FileRecords();
  EXPECT_EQ(FileBytes().size(), 3u * 366);
  EXPECT_EQ(Bytes(recs), Bytes({Numbered(2)[0], Numbered(2)[1], Record({"new"})}));
  EXPECT_NE(written().find(Heading(2, 2)), std::string::npos);
}

TEST_F(Maintainer, FileThatMayNotBeWrittenIsShownButNotChanged) {
  // Writing is barred in two ways, by the file's own permissions and by another program's open
  // handle; the maintainer must behave alike in both.
  for (const bool readOnlyAttribute : {true, false}) {
    NewSession();
    WriteFile(kThree);
    uint16_t err = 0;
    int holder = -1;
    if (readOnlyAttribute) {
      std::filesystem::permissions(HostFile(), std::filesystem::perms::owner_read);
    } else {
      holder =
          testsupport::Coded(platform::dos::Open("TARNWICK.HLP", 0x20), &err);  // read, deny write
      ASSERT_GE(holder, 0) << err;
    }
    // A and C each ring once and ask nothing, so the "1" and the Enter fall through to the menu,
    // which ignores them. Only "+" has an effect.
    Keys("+AC1\r");
    EXPECT_EQ(Run(), 0);
    if (holder >= 0) testsupport::Coded(platform::dos::Close(holder), &err);
    // Given back before the next round, whose WriteFile has to write this file again.
    std::filesystem::permissions(HostFile(), std::filesystem::perms::owner_all);
    EXPECT_EQ(EndRow(11), Heading(2, 3));
    EXPECT_EQ(bells(), 2);
    EXPECT_EQ(EndRow(25).rfind("TARNWICK.HLP is read-only", 0), 0u);
    EXPECT_EQ(FileBytes(), Bytes(kThree));
  }
}

TEST_F(Maintainer, LockedRecordsAreNotShownAndAFailedReadOrWriteStopsTheProgram) {
  // lockedRecord is 0-based: 1 is the record shown as 2, and 3 is the place behind the last
  // record, bytes 1098 to 1463, where an add would write. ShowRecord gives up quietly on a failed
  // read and keeps its position, but EditRecord hands the error to RunError, which makes it the
  // exit code.
  const struct {
    uint32_t lockedRecord;  // locked by another program
    std::string keys;
    int exitCode;
    int shown;
  } cases[] = {
      {1, "+", 0, 1},                 // the locked record cannot be shown: nothing
      {1, "C2\r", 5, 1},              // nor read for a change
      {3, "Anew\r\r\r\r\r\r", 5, 1},  // the end of the file cannot be written
      {3, "C2\r\r\r\r\r\r\r", 0, 2},  // other records are changed as usual
  };
  for (const auto& c : cases) {
    NewSession();
    WriteFile(kThree);
    uint16_t err = 0;
    // This handle must let others open the file for writing; otherwise the maintainer would fall
    // back to read-only and never meet the lock.
    const int holder = testsupport::Coded(platform::dos::Open("TARNWICK.HLP", 0x42), &err);
    ASSERT_GE(holder, 0) << err;
    ASSERT_TRUE(testsupport::Coded(
        platform::dos::LockRange(holder, c.lockedRecord * 366, 366, false), &err))
        << err;
    Keys(c.keys);
    EXPECT_EQ(Run(), c.exitCode) << c.keys;
    testsupport::Coded(platform::dos::LockRange(holder, c.lockedRecord * 366, 366, true), &err);
    testsupport::Coded(platform::dos::Close(holder), &err);
    EXPECT_EQ(FileBytes(), Bytes(kThree)) << c.keys;
    if (c.exitCode) {
      EXPECT_TRUE(platform::ScreenContains(con(), "Runtime error " + std::to_string(c.exitCode)));
    } else {
      EXPECT_EQ(EndRow(11), Heading(c.shown, 3)) << c.keys;
    }
  }
}

TEST_F(Maintainer, FileThatCanBeNeitherOpenedNorCreatedEndsTheProgram) {
  std::filesystem::create_directory(HostFile());
  // Run halts with code 0 before it reaches the menu, so A is never acted upon, and with no
  // closing screen drawn the message is still there to be found.
  Keys("A");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(platform::ScreenContains(con(), "TARNWICK.HLP can be neither opened nor created"));
  EXPECT_TRUE(std::filesystem::is_directory(HostFile()));
}

}  // namespace
}  // namespace helpmaint
