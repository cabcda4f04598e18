/*
 * Pins down the stored form of a help record and the rules that turn it into titles and screen
 * rows. The layout tests look at raw bytes, since existing help files depend on the offsets; the
 * others go through TopicTitle and VisibleHelpRows.
 */
#include "helpmaint/helprecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "helpmaint/tests/help_fixture.h"

namespace helpmaint {
namespace {

using testing::Record;

TEST(HelpRecordLayout, SixLinesOfSixtyOneBytes) {
  HelpRecord rec{};
  const auto* base = reinterpret_cast<const uint8_t*>(&rec);
  for (int n = 1; n <= 6; ++n) {
    const auto* line = reinterpret_cast<const uint8_t*>(&LineOf(rec, n));
    // The lines start at 0, 61, 122 and so on up to 305, without padding between them.
    EXPECT_EQ(line - base, (n - 1) * 61) << "line " << n;
  }
}

TEST(HelpRecordLayout, TextIsStoredWithLengthByteAndCutToSixty) {
  HelpRecord rec{};
  // The filler makes it visible which bytes SetLineText writes and which it leaves alone.
  std::memset(&rec, 0xEE, sizeof rec);
  SetLineText(rec.line2, "Hello");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
  EXPECT_EQ(bytes[61], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 62), 5), "Hello");
  EXPECT_EQ(bytes[67], 0);      // the rest of the line is cleared
  EXPECT_EQ(bytes[121], 0);     // up to its last byte
  EXPECT_EQ(bytes[122], 0xEE);  // the next line is not touched
  SetLineText(rec.line6, std::string(75, 'x'));
  EXPECT_EQ(rec.line6.length, 60);
  EXPECT_EQ(LineText(rec.line6), std::string(60, 'x'));
}

TEST(HelpRecordLayout, LengthByteBeyondCapacityReadsSixtyCharacters) {
  HelpRecord rec = Record({std::string(60, 'a')});
  // Taken at its word, a length of 200 would run on into the lines behind this one.
  rec.line1.length = 200;  // a damaged record
  EXPECT_EQ(LineText(rec.line1), std::string(60, 'a'));
}

TEST(HelpTopics, TitlesByPosition) {
  const struct {
    int position;
    const char* title;
  } cases[] = {
      {1, "Page The Sysop"},
      {2, "Goodbye & Log Off"},
      {10, "Download A File"},
      {18, "? Help"},
      {21, "Jump/Main Menu to Message Section"},
      {22, "Jump/Main Menu To File Section"},
      {50, "TARNWICK Doors"},
      {54, "Shuffle Files"},
      {55, "ORBELL (QWK Mail System)"},
      {0, "Unknown"},
      {56, "Unknown"},
      {-3, "Unknown"},
      {32767, "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(TopicTitle(c.position), c.title) << c.position;
}

TEST(HelpTopics, EveryPositionUpToTheMaximumHasItsOwnTitle) {
  for (int a = 1; a <= kMaxHelpRecords; ++a) {
    EXPECT_NE(TopicTitle(a), "Unknown") << a;
    // Starting b behind a compares each pair of titles once.
    for (int b = a + 1; b <= kMaxHelpRecords; ++b) EXPECT_NE(TopicTitle(a), TopicTitle(b));
  }
}

TEST(VisibleRows, LineConventions) {
  using Rows = std::vector<std::string>;
  // A leading ";" gives an empty row and a leading "\" gives no row, whatever follows them. So the
  // six lines of the second case shrink to four rows. Further in, both characters are plain text.
  // Record fills short lists with empty lines, which still take a row each: the last case has
  // three texts but six rows.
  const struct {
    std::vector<std::string> lines;
    Rows rows;
  } cases[] = {
      {{"one", "two", "three", "four", "five", "six"},
       {"one", "two", "three", "four", "five", "six"}},
      {{";", ";not shown", "\\", "\\gone too", "kept", ""}, {"", "", "kept", ""}},
      {{"\\a", "\\b", "\\c", "\\d", "\\e", "\\f"}, {}},
      {{"", "", "", "", "", ""}, {"", "", "", "", "", ""}},
      {{" ;leading blank", "x;", "a\\b"}, {" ;leading blank", "x;", "a\\b", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleHelpRows(Record(c.lines)), c.rows);
}

}  // namespace
}  // namespace helpmaint
