// Entry lines, sizes, dates, paths, entry-line recognition, descriptions from FILE_ID.DIZ text
// and the case conversion of typed descriptions.
#include <gtest/gtest.h>

#include <string>

#include "filelist/lister.h"

namespace filelist {
namespace {

TEST(FileSize, ZeroPaddedToFourDigitsWithCommasAndTwoBlanks) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0,000  "},
      {12, "0,012  "},
      {999, "0,999  "},
      {1000, "1,000  "},
      {123456, "123,456  "},
      {1234567, "1,234,567  "},
      {12345678, "12,345,678  "},
      {1234567890, "1,234,567,890  "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
}

TEST(FileDate, MonthDayTwoDigitYear) {
  EXPECT_EQ(FormatDate(1992, 7, 3), "07-03-92  ");
  EXPECT_EQ(FormatDate(2001, 12, 31), "12-31-01  ");
  EXPECT_EQ(FormatDate(2000, 1, 1), "01-01-00  ");
}

TEST(EntryLine, NameInTwelveColumnsSizeAndDateRightAlignedInTwentyOneNeverCut) {
  // FOO.ZIP, 12 bytes, 3 July 1992: the description starts in column 34.
  EXPECT_EQ(EntryLineStart("FOO.ZIP", 12, "07-03-92  "), "FOO.ZIP         0,012  07-03-92  ");
  const struct {
    int64_t size;
    size_t descriptionColumn;
  } cases[] = {{0, 34}, {1234567, 34}, {12345678, 35}, {1234567890, 38}};
  for (const auto& c : cases) {
    const std::string line = EntryLineStart("A.ZIP", c.size, "07-03-92  ");
    EXPECT_EQ(line.size() + 1, c.descriptionColumn) << c.size;
    EXPECT_EQ(line.substr(line.size() - 10), "07-03-92  ");
  }
  // Below 10,000,000 bytes the last comma is in column 18 and the line is recognised as an
  // entry; from 10,000,000 on it is not (and is copied unchecked by the check).
  EXPECT_TRUE(IsEntryLine(EntryLineStart("A.ZIP", 0, "07-03-92  ") + "Text"));
  EXPECT_TRUE(IsEntryLine(EntryLineStart("A.ZIP", 1234567, "07-03-92  ") + "Text"));
  EXPECT_FALSE(IsEntryLine(EntryLineStart("A.ZIP", 12345678, "07-03-92  ") + "Text"));
}

TEST(EntryLine, RecognisedByCommaInColumn18AndFirstHyphenFromColumn24InColumn26) {
  const struct {
    std::string line;
    bool entry;
  } cases[] = {
      {"FOO.ZIP         0,012  07-03-92  ", true},
      // An entry with an empty description: the two blanks after the date stay.
      {"FOO.ZIP         0,012  07-03-92", true},
      // Made by hand, but with a comma in column 18 and a hyphen in column 26.
      {"Hand made line   ,     xx-x", true},
      {"Hand made line   ,     x-x-", false},
      {"Hand made line   ,       x-", false},
      {"FOO.ZIP         0.012  07-03-92  ", false},
      {"short,", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEntryLine(c.line), c.entry) << c.line;
}

TEST(ListedName, FirstTwelveCharactersTrimmed) {
  EXPECT_EQ(ListedName("MYGAME.ZIP      0,012  07-03-92  x"), "MYGAME.ZIP");
  EXPECT_EQ(ListedName("  GAME.ZIP"), "GAME.ZIP");
  EXPECT_EQ(ListedName(""), "");
}

TEST(Paths, NormalizeDirPath) {
  EXPECT_EQ(NormalizeDirPath("c:\\bbs\\files"), "C:\\BBS\\FILES\\");
  EXPECT_EQ(NormalizeDirPath("C:\\BBS\\FILES\\\\"), "C:\\BBS\\FILES\\");
  EXPECT_EQ(NormalizeDirPath("d:\\cd rom\\"), "D:\\CDROM\\");
  EXPECT_EQ(NormalizeDirPath(""), "\\");
}

TEST(Paths, ListingNames) {
  AreaRecord disk, cd;
  cd.SetU8(AreaRecord::kCdRom, 1);
  EXPECT_EQ(ListingNameFor(disk, 12), "TWFILES.BBS");
  EXPECT_EQ(ListingNameFor(cd, 7), "TWFILES.7");
  EXPECT_EQ(ListingNameFor(cd, 12), "TWFILES.12");
  EXPECT_EQ(ListingNameFor(cd, 999), "TWFILES.999");
  // Four digits make no DOS extension: cut to three they would name a lower area's listing.
  EXPECT_EQ(ListingNameFor(cd, 1000), "");
  EXPECT_EQ(ListingNameFor(cd, 1234), "");
  EXPECT_EQ(ListingNameFor(cd, 65535), "");
  EXPECT_EQ(ListingNameFor(disk, 1234), "TWFILES.BBS");
}

TEST(Description, FromDizSkipsShortLinesTakesFortyFourPerLineAndTwoHundredTwentyInAll) {
  EXPECT_EQ(DescriptionFromDiz("   Great Game   \r\nBeta\r\n\r\n"), "Great Game");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += std::string(60, static_cast<char>('A' + i)) + "\r\n";
  const std::string want = std::string(44, 'A') + '\x02' + std::string(44, 'B') + '\x02' +
                           std::string(44, 'C') + '\x02' + std::string(44, 'D') + '\x02' +
                           std::string(40, 'E');
  EXPECT_EQ(DescriptionFromDiz(ten), want);
  // No case conversion; lines are not joined or wrapped.
  EXPECT_EQ(DescriptionFromDiz("MS-DOS UTILITY\nsecond line"), "MS-DOS UTILITY\x02second line");
  EXPECT_EQ(DescriptionFromDiz(""), "");
  EXPECT_EQ(DescriptionFromDiz("tiny\r\n"), "");
}

TEST(Description, FromDizEndsAtEofMarkAndBlanksControlBytes) {
  EXPECT_EQ(DescriptionFromDiz("First line\r\n\x1AHidden line\r\n"), "First line");
  // NUL, the line separator 0x02 and ESC would break the listing line or act on a caller's
  // terminal.
  EXPECT_EQ(DescriptionFromDiz(std::string("Nul\0in it\x02"
                                           "and\x1B[1m",
                                           17)),
            "Nul in it and [1m");
  // A line over 255 characters is cut as the text reader cuts it; the piece taken is 44.
  EXPECT_EQ(DescriptionFromDiz(std::string(300, 'x')), std::string(44, 'x'));
}

TEST(Description, ProperCase) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"the QUICK brown fox", "The Quick Brown Fox"},
      {"MS-DOS 5.0 utility", "Ms-Dos 5.0 Utility"},
      {"4DOS", "4dos"},
      {"readme;first", "Readme First"},
      {"see readme;first", "See Readme;First"},
      {"o'brien:notes,x", "O'Brien:Notes,X"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProperCase(c.in), c.out) << c.in;
}

TEST(Description, SplitLastWord) {
  std::string line = "A fine game wi", carry;
  SplitLastWord(line, carry);
  EXPECT_EQ(line, "A fine game ");
  EXPECT_EQ(carry, "wi");
  line = "Nospace";
  carry = "old";
  SplitLastWord(line, carry);
  EXPECT_EQ(line, "Nospace");
  EXPECT_EQ(carry, "");
}

}  // namespace
}  // namespace filelist
