/*
 * Checks the rules for reading menu definition lines: numbers, section entries, door and order
 * entries, and the names of the output files. Each test feeds literal lines to one or two
 * functions and needs no files or console. The number rules come first because the level fields of
 * both entry kinds show the same wrapping, signs and failures. Failed lookups are expected to give
 * plain results such as level 0, empty text or a hidden entry.
 */
#include "menumaker/menudefs.h"

#include <gtest/gtest.h>

namespace menumaker {
namespace {

TEST(ParseLevel, Forms) {
  struct Case {
    const char* text;
    bool ok;
    int16_t value;
  };
  // A value up to 2147483647 parses and is then cut to 16 bits: 65546 - 65536 gives 10, and 32768
  // becomes -32768. Beyond that it fails, and so does -2147483648, although a signed 32-bit number
  // could hold it. Leading spaces are allowed, trailing ones are not.
  const Case cases[] = {
      {"10", true, 10},
      {"  10", true, 10},
      {"+7", true, 7},
      {"-5", true, -5},
      {"-0", true, 0},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$7FFF", true, 32767},
      {"32768", true, -32768},
      {"65535", true, -1},
      {"65546", true, 10},
      {"-32769", true, 32767},
      {"2147483647", true, -1},
      {"$7FFFFFFF", true, -1},
      {"2147483648", false, 0},
      {"-2147483648", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"10 ", false, 0},
      {"1a", false, 0},
      {"$G", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {"SEC>=10", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from 123 proves that a failed parse stores 0 instead of leaving the caller's value
    // alone.
    int16_t v = 123;
    EXPECT_EQ(ParseLevel(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(SectionEntry, Fields) {
  struct Case {
    const char* line;
    char hotKey;  // 0: none
    const char* text;
    int16_t minLevel;
  };
  // After trimming, character 1 is the hot key, character 2 is skipped and the text runs from
  // character 3 to the first ",,". In "F  A,B,,7,C,,8" that leaves " A,B", and the level field "7"
  // ends at the next comma.
  const Case cases[] = {
      {"F <F> .... Files,,10,GOTO", 'F', "<F> .... Files", 10},
      {"   F <F> Files,,10   ", 'F', "<F> Files", 10},  // trimmed first
      {"F <F> Files,,$14", 'F', "<F> Files", 20},       // field runs to the line's end
      {"F <F> Files,,-3,x,y", 'F', "<F> Files", -3},
      {"F <F> Files,,abc,x", 'F', "<F> Files", 0},  // not a number: level 0
      {"F <F> Files,, 5,x", 'F', "<F> Files", 5},   // leading spaces of the field
      {"F <F> Files,,5 ,x", 'F', "<F> Files", 0},   // trailing space: no number
      {"F <F> Files,,,5", 'F', "<F> Files", 0},     // empty field
      {"F <F> Files", 'F', "", 0},                  // no ",,": empty entry
      {"", 0, "", 0},                               // empty line
      {"F,,9", 'F', "", 9},                         // ",," before the text starts
      {"FX,,9", 'F', "", 9},
      {"F  A,B,,7,C,,8", 'F', " A,B", 7},  // first ",," counts
  };
  for (const Case& c : cases) {
    SectionEntry e = ReadSectionEntry(c.line);
    EXPECT_EQ(e.hasHotKey, c.hotKey != 0) << c.line;
    // Without a hot key only the flag is checked; the value of hotKey is left open.
    if (c.hotKey) {
      EXPECT_EQ(e.hotKey, c.hotKey) << c.line;
    }
    EXPECT_EQ(e.text, c.text) << c.line;
    EXPECT_EQ(e.minLevel, c.minLevel) << c.line;
  }
}

TEST(SectionEntry, Visibility) {
  SectionEntry e = ReadSectionEntry("F <F> Files,,10");
  EXPECT_FALSE(Visible(e, 9));
  EXPECT_TRUE(Visible(e, 10));
  EXPECT_TRUE(Visible(e, 11));
  // An empty line yields level 0, so it still counts as an entry from level 0 up and is hidden
  // only below that.
  SectionEntry empty = ReadSectionEntry("");
  EXPECT_TRUE(Visible(empty, 0));
  EXPECT_FALSE(Visible(empty, -1));
}

TEST(SectionEntry, RipLabel) {
  struct Case {
    const char* line;
    const char* label;
  };
  // The label starts at character 6, right after "F <F>", skips the run of dots and spaces there
  // and stops at the first ",,". Trimming the line comes first, which is why the indented "F <F>
  // ... Files  ,,0" works and keeps the two spaces before its commas.
  const Case cases[] = {
      {"F <F> ....... File Area,,0", "File Area"},
      {"F <F> . .. . .File Area,,0", "File Area"},      // a mixed run of dots and spaces
      {"F <F> File ... Area .,,0", "File ... Area ."},  // later dots and spaces stay
      {"F <F>File,,0", "File"},
      {"F <F>,,0", ""},
      {"F <F,,0", ""},          // ",," before character 6
      {"F <F> File Area", ""},  // no ",,"
      {"  F <F> ... Files  ,,0", "Files  "},
  };
  for (const Case& c : cases) EXPECT_EQ(RipSectionLabel(c.line), c.label) << c.line;
}

TEST(DoorOrder, KeysSkipGAndQ) {
  const std::string expected = "ABCDEFHIJKLMNOPRSTUVWXYZ";
  for (int n = 1; n <= kDoorOrderLines; ++n)
    EXPECT_EQ(DoorOrderKey(n), expected[static_cast<size_t>(n - 1)]) << n;
}

TEST(DoorOrder, Visibility) {
  struct Case {
    const char* field;
    int16_t level;
    bool visible;
  };
  // With an operator, the digits are gathered and other characters dropped, so "SEC>=1a2" means 12
  // and "SEC>=-5" means 5. A field without SEC is parsed whole as a minimum level, where the sign
  // does count: "-3" shows at -3. A number that fails to parse hides the line even at 32767.
  const Case cases[] = {
      {"SEC>=10", 10, true},
      {"SEC>=10", 9, false},
      {"SEC<=10", 10, true},
      {"SEC<=10", 11, false},
      {"SEC=10", 10, true},
      {"SEC=10", 11, false},
      {"SEC=>10", 10, true},
      {"SEC=>10", 9, false},  // "=>" counts as "="
      {"SEC>=", 100, false},
      {"SEC>=x", 100, false},  // no digit: hidden
      {"SEC10", 10, false},    // no operator: never
      {"SEC>=-5", 3, false},
      {"SEC>=-5", 5, true},  // the minus sign is skipped
      {"SEC>=1a2", 11, false},
      {"SEC>=1a2", 12, true},  // all digits in order
      {"sec>=10", 50, false},  // case matters: not a number
      {"SEC >= 9", 9, true},
      {"SEC>=65546", 10, true},
      {"SEC>=99999999999", 32767, false},  // too big to parse
      {"5", 5, true},
      {"5", 4, false},
      {"$A", 10, true},
      {"-3", -3, true},
      {"", 0, false},
      {"Door name", 32767, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DoorOrderVisible(c.field, c.level), c.visible) << c.field << " at " << c.level;
}

TEST(DoorOrder, Lines) {
  struct Case {
    const char* line;
    int lineNo;
    int16_t level;
    char key;
    const char* text;
    bool visible;
  };
  // The text ends at the first comma and is cut to 25 characters. Without a comma the text is
  // empty and the whole line is tested as the level field, so "10" is visible at 10 while "No
  // comma" is hidden even at 100.
  const Case cases[] = {
      {"Guess,SEC>=10", 1, 10, 'A', "Guess", true},
      {"  Guess  ,  10  ", 7, 10, 'H', "Guess  ", true},
      {"Exactly Twenty Five Chars,0", 16, 0, 'R', "Exactly Twenty Five Chars", true},
      {"This door name is far too long,0", 24, 0, 'Z', "This door name is far too", true},
      {"No comma", 2, 100, 'B', "", false},
      {"10", 2, 10, 'B', "", true},  // the whole line is the field
      {"Empty,", 3, 100, 'C', "Empty", false},
      {",5", 6, 5, 'F', "", true},
      {"A,B,SEC>=1", 15, 2, 'P', "A", true},
  };
  for (const Case& c : cases) {
    DoorOrderEntry e = ReadDoorOrderEntry(c.line, c.lineNo, c.level);
    EXPECT_EQ(e.lineNo, c.lineNo) << c.line;
    EXPECT_EQ(e.key, c.key) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
    EXPECT_EQ(e.visible, c.visible) << c.line;
  }
}

TEST(OutputFileName, PrefixLevelExtension) {
  struct Case {
    Menu menu;
    Rendition rendition;
    // The level goes into the name as typed, not as a parsed number, so "$1F" stays "$1F".
    const char* level;
    const char* name;
  };
  // "TWORD1234.RIP" has 13 characters and loses its last one, while "TWDR1234.BBS" has exactly 12
  // and stays whole.
  const Case cases[] = {
      {Menu::kMain, Rendition::kClr, "10", "MAIN10.CLR"},
      {Menu::kSysop, Rendition::kRip, "10", "SOP10.RIP"},
      {Menu::kOrder, Rendition::kBbs, "10", "TWORD10.BBS"},
      {Menu::kMain, Rendition::kClr, "5", "MAIN5.CLR"},
      {Menu::kFile, Rendition::kBbs, "-1", "FILE-1.BBS"},
      {Menu::kMsg, Rendition::kRip, "$1F", "MSG$1F.RIP"},
      {Menu::kDoor, Rendition::kClr, "255", "TWDR255.CLR"},
      {Menu::kOrder, Rendition::kRip, "1234", "TWORD1234.RI"},  // cut to 12
      {Menu::kDoor, Rendition::kBbs, "1234", "TWDR1234.BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputFileName(c.menu, c.rendition, c.level), c.name);
}

}  // namespace
}  // namespace menumaker
