/*
 * Checks generated menu files byte for byte, and the window sizing by table. Generate sits between
 * the tests and WriteMenu: it feeds definition lines from a vector, answers the accept question
 * and joins the emitted lines with CR LF into one string. The parameterised cases compare that
 * string with stored files; later tests split it into lines again and check single ones.
 */
#include "menumaker/renditions.h"

#include <gtest/gtest.h>

#include "menumaker/tests/fixture.h"

namespace menumaker {
namespace {

using test::DataPath;
using test::ExpectedFile;

// Keeps WriteMenu's result apart from its text, so a refusal can be told from an empty file.
struct Output {
  bool written = false;
  std::string bytes;
};

// Runs one generation step over the given definition lines.
Output Generate(Rendition r, Menu m, int16_t level, const std::vector<std::string>& lines,
                bool accept = true) {
  Output out;
  size_t next = 0;
  out.written = WriteMenu(
      r, m, level,
      [&](std::string& line) {
        // Returning false once next reaches the end is how the definition ends; an empty vector
        // ends at the first call.
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
      },
      [&] { return accept; },
      [&](std::string_view line) {
        out.bytes += line;
        out.bytes += "\r\n";
      });
  return out;
}

std::vector<std::string> DefinitionLines(const std::string& name) {
  return test::TextLines(test::ReadBytes(DataPath("defs/" + name)));
}

struct FileCase {
  const char* definition;
  Menu menu;
  Rendition rendition;
  int16_t level;
  const char* expected;
};

// gtest finds this overload by argument lookup and names a failing case by its expected file
// instead of dumping the struct's bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.expected;
}

class WholeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(WholeFile, MatchesHandWrittenBytes) {
  const FileCase& c = GetParam();
  std::vector<std::string> lines;
  // An empty name means no definition file: lines stays empty and only the fixed parts are
  // generated.
  if (*c.definition) lines = DefinitionLines(c.definition);
  Output out = Generate(c.rendition, c.menu, c.level, lines);
  EXPECT_TRUE(out.written);
  EXPECT_EQ(out.bytes, ExpectedFile(DataPath(std::string("expected/") + c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Renditions, WholeFile,
    ::testing::Values(
        FileCase{"TWMAIN.MNU", Menu::kMain, Rendition::kBbs, 10, "MAIN10.BBS.txt"},
        FileCase{"TWMAIN.MNU", Menu::kMain, Rendition::kClr, 10, "MAIN10.CLR.txt"},
        FileCase{"TWMAIN.MNU", Menu::kMain, Rendition::kRip, 10, "MAIN10.RIP.txt"},
        FileCase{"TWDOOR.MNU", Menu::kDoor, Rendition::kBbs, 10, "TWDR10.BBS.txt"},
        FileCase{"TWDOOR.MNU", Menu::kDoor, Rendition::kClr, 10, "TWDR10.CLR.txt"},
        FileCase{"TWDOOR.MNU", Menu::kDoor, Rendition::kRip, 10, "TWDR10.RIP.txt"},
        FileCase{"TWORDER.MNU", Menu::kOrder, Rendition::kBbs, 10, "TWORD10.BBS.txt"},
        FileCase{"TWORDER.MNU", Menu::kOrder, Rendition::kClr, 10, "TWORD10.CLR.txt"},
        FileCase{"TWORDER.MNU", Menu::kOrder, Rendition::kRip, 10, "TWORD10.RIP.txt"},
        // Nothing visible: only the fixed entries, or no button at all.
        FileCase{"ORDERHID.MNU", Menu::kOrder, Rendition::kBbs, 5, "EMPTYORDER.BBS.txt"},
        FileCase{"", Menu::kDoor, Rendition::kBbs, 0, "EMPTYDOOR.BBS.txt"},
        FileCase{"", Menu::kDoor, Rendition::kClr, 0, "EMPTYDOOR.CLR.txt"},
        FileCase{"TWMAIN.MNU", Menu::kMain, Rendition::kRip, -100, "EMPTYMAIN.RIP.txt"},
        // 24 visible lines fill the grid; lines 25 and 26 are never read.
        FileCase{"DOOR24.MNU", Menu::kDoor, Rendition::kRip, 0, "DOOR24.RIP.txt"}));

// Runs each rendition with each menu, nine in all. The refusal has to take effect before the first
// line is emitted, or bytes would not be empty.
TEST(Renditions, DeclinedFileWritesNothing) {
  std::vector<std::string> lines = DefinitionLines("TWDOOR.MNU");
  for (Rendition r : {Rendition::kClr, Rendition::kBbs, Rendition::kRip}) {
    for (Menu m : {Menu::kMain, Menu::kDoor, Menu::kOrder}) {
      Output out = Generate(r, m, 10, lines, false);
      EXPECT_FALSE(out.written);
      EXPECT_EQ(out.bytes, "");
    }
  }
}

// The title lines of the menus the whole-file cases do not cover.
TEST(Renditions, TitleLines) {
  struct Case {
    Menu menu;
    std::string bbs;  // second line
    std::string clr;  // second line
  };
  // Each BBS title is 77 columns wide, 1 + 26 + 1 + 21 + 1 + 26 + 1, with the name padded to 21.
  // CLR titles take 78 between their colour codes, for example 28 + 18 + 32 for the file menu.
  const std::string cd26(26, '\xCD');
  const Case cases[] = {
      {Menu::kFile, "\xD5" + cd26 + "\xB5 TARNWICK FILE MENU  \xC6" + cd26 + "\xB8",
       "\x1b[37;43;1m" + std::string(28, ' ') + "TARNWICK FILE MENU" + std::string(32, ' ') +
           "\x1b[00;40;m"},
      {Menu::kMsg, "\xD5" + cd26 + "\xB5  TARNWICK MSG MENU  \xC6" + cd26 + "\xB8",
       "\x1b[37;44;1m" + std::string(27, ' ') + "TARNWICK MESSAGE MENU" + std::string(30, ' ') +
           "\x1b[00;40;m"},
      {Menu::kSysop, "\xD5" + cd26 + "\xB5 TARNWICK SYSOP MENU \xC6" + cd26 + "\xB8",
       "\x1b[37;43;1m" + std::string(28, ' ') + "TARNWICK SYSOP MENU" + std::string(31, ' ') +
           "\x1b[00;40;m"},
  };
  for (const Case& c : cases) {
    auto bbs = test::TextLines(Generate(Rendition::kBbs, c.menu, 0, {}).bytes);
    auto clr = test::TextLines(Generate(Rendition::kClr, c.menu, 0, {}).bytes);
    ASSERT_EQ(bbs.size(), 6u);  // four header lines, two closing lines
    ASSERT_EQ(clr.size(), 6u);
    EXPECT_EQ(bbs[1], c.bbs);
    EXPECT_EQ(clr[1], c.clr);
  }
}

// Each section menu's box colour shows on the empty box line under its title.
TEST(Renditions, SectionColours) {
  struct Case {
    Menu menu;
    const char* frame;
    const char* inner;
  };
  const Case cases[] = {{Menu::kMain, "\x1b[30;47;1m", "\x1b[37;45;1m"},
                        {Menu::kFile, "\x1b[37;43;1m", "\x1b[37;44;1m"},
                        {Menu::kMsg, "\x1b[37;44;1m", "\x1b[37;41;1m"},
                        {Menu::kSysop, "\x1b[37;43;1m", "\x1b[37;42;1m"}};
  for (const Case& c : cases) {
    auto clr = test::TextLines(Generate(Rendition::kClr, c.menu, 0, {}).bytes);
    ASSERT_GE(clr.size(), 3u);
    // The blanks add up to the same 78 columns as a CLR title: 2 in the frame colour, 72 inside, 4
    // in the frame colour.
    EXPECT_EQ(clr[2], std::string(c.frame) + "  " + c.inner + std::string(72, ' ') + c.frame +
                          "    \x1b[00;40;m");
  }
}

TEST(Renditions, RipTitles) {
  struct Case {
    Menu menu;
    const char* line;
  };
  const Case cases[] = {{Menu::kFile, "!|Y01000400|@3C00TARNWICK BBS File Menu"},
                        {Menu::kMsg, "!|Y01000400|@3C00TARNWICK BBS Message Menu"},
                        {Menu::kSysop, "!|Y01000400|@3C00TARNWICK BBS Sysop Menu"}};
  for (const Case& c : cases) {
    auto rip = test::TextLines(Generate(Rendition::kRip, c.menu, 0, {}).bytes);
    // Without entries a RIP file is five leading lines and one closing line; the title is the
    // third.
    ASSERT_EQ(rip.size(), 6u);
    EXPECT_EQ(rip[2], c.line);
  }
}

// A section file longer than the grid: lines after the 27th neither show nor take a region.
TEST(Renditions, RipSectionStopsAtTheGrid) {
  std::vector<std::string> lines(30, "A <A> .. Entry,,0");
  lines[27] = "Z <Z> .. Late,,0";
  auto rip = test::TextLines(Generate(Rendition::kRip, Menu::kFile, 0, lines).bytes);
  // Five leading lines, 27 buttons, 27 mouse regions and a closing line make 60. Index 31 is the
  // last button and index 58 its region, numbered 0Q, which is 26 in base 36, counting from zero.
  ASSERT_EQ(rip.size(), 5u + 27u + 27u + 1u);
  EXPECT_EQ(rip[5 + 26], "!|1UC26GP57K0000<>Entry<>");
  EXPECT_EQ(rip[5 + 27 + 26], "!|1M0QC26GHA6V1100000A");
  for (const std::string& l : rip) EXPECT_EQ(l.find("Late"), std::string::npos);
}

// The text renditions take every line of a section file.
TEST(Renditions, TextSectionTakesEveryLine) {
  std::vector<std::string> lines(1001, "A <A> .. Entry,,0");
  auto bbs = test::TextLines(Generate(Rendition::kBbs, Menu::kMain, 0, lines).bytes);
  // 501 cell lines, the last one with a left cell only.
  ASSERT_EQ(bbs.size(), 4u + 501u + 2u);
  // The entry's 12 characters and 24 blanks fill the left cell's 36 columns; the other 36 blanks
  // stand for the missing right cell.
  EXPECT_EQ(bbs[4 + 500],
            "\xB3   " + std::string("<A> .. Entry") + std::string(24 + 36, ' ') + "\xB3");
}

TEST(Renditions, WindowSizeByTotal) {
  struct Case {
    int total;
    const char* top;
    const char* bottom;
  };
  // Totals lie on both sides of each size change, such as 12 and 13, so a limit moved by one
  // fails. Sizes are base-36 pairs: 3S is 3 * 36 + 28 = 136.
  const Case cases[] = {{3, "0I", "3S"},  {12, "0I", "3S"}, {13, "0M", "4M"}, {14, "0M", "4M"},
                        {15, "0O", "55"}, {18, "0O", "55"}, {19, "0R", "5R"}, {21, "0R", "5R"},
                        {22, "0U", "6G"}, {24, "0U", "6G"}, {25, "0X", "7A"}, {27, "0X", "7A"}};
  for (const Case& c : cases) {
    WindowSize w = DoorOrderWindowSize(c.total);
    EXPECT_EQ(w.top, c.top) << c.total;
    EXPECT_EQ(w.bottom, c.bottom) << c.total;
  }
}

}  // namespace
}  // namespace menumaker
