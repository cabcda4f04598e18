/*
 * Pins down the system record's bytes on disk, how its strings are read and stored, how two sets
 * of changes are merged, and the password scrambling. The layout tests build the expected image by
 * hand from literal offsets, then read the same values through the named fields, so a wrong offset
 * constant cannot confirm itself. The merge test derives three records from one common base and
 * compares the merged result as a whole. The scrambling tests check single characters against the
 * formula and then a full round trip.
 */
#include "bbsdata/systemrecord.h"

#include <gtest/gtest.h>

#include <functional>

namespace bbsdata {
namespace {

// Writes a little-endian integer of the given width into an image.
void Put(SystemRecord::Image& img, int offset, int width, int64_t value) {
  // The lowest byte goes first: 500 at offset 25 with width 2 gives 0xF4 at 25 and 0x01 at 26.
  for (int i = 0; i < width; ++i) img[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Strings are a length byte followed by the characters: "Not" at 92 puts 3 at 92 and the letters
// at 93 to 95. Bytes after the text stay as they were, and the capacity is not checked.
void PutStr(SystemRecord::Image& img, int offset, std::string_view s) {
  img[offset] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) img[offset + 1 + i] = static_cast<uint8_t>(s[i]);
}

TEST(SystemRecordLayout, DefaultsLieAtTheirOffsetsAndEverythingElseIsZero) {
  struct Field {
    int offset, width;
    int64_t value;
  };
  const Field fields[] = {
      {0, 1, 3},    {9, 2, 60},   {11, 2, 10}, {13, 2, 45}, {15, 2, 50}, {17, 2, 10}, {19, 2, 30},
      {21, 4, 100}, {25, 2, 500}, {27, 1, 1},  {154, 1, 1}, {155, 1, 1}, {159, 1, 1}, {161, 1, 1},
      {163, 1, 1},  {164, 2, 5},  {166, 1, 1}, {167, 1, 1}, {168, 1, 1}, {169, 1, 1},
  };
  // Starting from zeros and comparing the whole image also catches a default that was set but is
  // not listed here.
  SystemRecord::Image expected{};
  for (const Field& f : fields) Put(expected, f.offset, f.width, f.value);
  PutStr(expected, 35, "12-20-26");
  PutStr(expected, 44, "12-20-26");
  PutStr(expected, 92, "Not");
  PutStr(expected, 123, "Sysop");

  const SystemRecord r = DefaultSystemRecord("12-20-26");
  EXPECT_EQ(r.bytes(), expected);
  // The same through the named offsets.
  EXPECT_EQ(r.Str(sysfield::kSysopName), "Not");
  EXPECT_EQ(r.Str(sysfield::kSysopUserName), "Sysop");
  EXPECT_EQ(r.Str(sysfield::kDropToDosPassword), "");
  EXPECT_EQ(r.Str(sysfield::kRecordDate), "12-20-26");
  EXPECT_EQ(r.Str(sysfield::kBbsStartDate), "12-20-26");
  EXPECT_EQ(r.I16(sysfield::kRatioViolationSecurity.offset), 5);
  EXPECT_EQ(r.I32(sysfield::kUploadDiskSpace.offset), 100);
  EXPECT_EQ(r.U16(sysfield::kMaxUsers.offset), 500);
}

TEST(SystemRecordLayout, IntegersAreLittleEndianAndKeepTheirSign) {
  SystemRecord r;
  // -2 is FE FF FF FF in the file, so the first and last bytes, at 31 and 34, prove both the order
  // and the width.
  r.SetI32(sysfield::kCallerNumber.offset, -2);
  // A value above 32767 shows that the field is not read back as signed.
  r.SetU16(sysfield::kMaxUsers.offset, 0xBEEF);
  r.SetI16(sysfield::kRatioViolationSecurity.offset, -300);
  EXPECT_EQ(r.bytes()[31], 0xFE);
  EXPECT_EQ(r.bytes()[34], 0xFF);
  EXPECT_EQ(r.bytes()[25], 0xEF);
  EXPECT_EQ(r.bytes()[26], 0xBE);
  EXPECT_EQ(r.I32(sysfield::kCallerNumber.offset), -2);
  EXPECT_EQ(r.U16(sysfield::kMaxUsers.offset), 0xBEEF);
  EXPECT_EQ(r.I16(sysfield::kRatioViolationSecurity.offset), -300);
  // The same two bytes read unsigned: 65536 - 300 = 65236.
  EXPECT_EQ(r.U16(sysfield::kRatioViolationSecurity.offset), 65236);
}

TEST(SystemRecordStrings, LengthBeyondCapacityIsReadAsCapacityAndKeptOnDisk) {
  SystemRecord::Image img;
  // With the same letter everywhere, reading past the capacity would still find x's, so it is the
  // length of the result that shows the cut.
  img.fill('x');
  img[sysfield::kSysopName.offset] = 200;  // capacity is 30
  img[sysfield::kRecordDate.offset] = 9;   // capacity is 8
  const SystemRecord r(img);
  EXPECT_EQ(r.Str(sysfield::kSysopName), std::string(30, 'x'));
  EXPECT_EQ(r.Str(sysfield::kRecordDate), std::string(8, 'x'));
  EXPECT_EQ(r.bytes(), img);  // nothing is "repaired" behind the sysop's back
}

TEST(SystemRecordStrings, StoringCutsToCapacityAndLeavesTheTailAsItWas) {
  SystemRecord r;
  r.bytes().fill(0xAA);
  r.SetStr(sysfield::kSysopUserName, "Bob");
  EXPECT_EQ(r.bytes()[sysfield::kSysopUserName.offset], 3);
  // The length and "Bob" take offsets 0 to 3 of the field, so offset 4 is the first byte that must
  // keep its old value.
  EXPECT_EQ(r.bytes()[sysfield::kSysopUserName.offset + 4], 0xAA);
  // 40 letters are cut to the capacity of 18, which fill offsets 1 to 18 of the field; offset 19
  // already lies outside it.
  r.SetStr(sysfield::kBbsStartDate, std::string(40, 'D'));
  EXPECT_EQ(r.Str(sysfield::kBbsStartDate), std::string(18, 'D'));
  EXPECT_EQ(r.bytes()[sysfield::kBbsStartDate.offset + 19], 0xAA);  // the next field's length byte
}

TEST(SystemRecordMerge, FieldsChangedInMemoryReplaceThoseOnDiskWhole) {
  const SystemRecord base = DefaultSystemRecord("12-20-26");
  struct Case {
    const char* what;
    // Each function is applied to its own copy of the base: the editor's record, the one on disk
    // and the wanted result.
    std::function<void(SystemRecord&)> mine, disk, expected;
  };
  // The rule is that a field differing from the base in memory is taken from memory whole, and the
  // rest comes from disk. For the calls of today, memory has 5 (bytes 05 00) and disk 0x0300
  // (bytes 00 03); merging byte by byte would give 0x0305, or 773, a number neither side stored.
  const Case cases[] = {
      {"each side's own fields", [](SystemRecord& r) { r.SetU8(sysfield::kRipGraphics.offset, 0); },
       [](SystemRecord& r) { r.SetU16(sysfield::kCallsToday.offset, 7); },
       [](SystemRecord& r) {
         r.SetU8(sysfield::kRipGraphics.offset, 0);
         r.SetU16(sysfield::kCallsToday.offset, 7);
       }},
      {"a field changed on both sides is the editor's, all of its bytes",
       [](SystemRecord& r) { r.SetU16(sysfield::kCallsToday.offset, 5); },
       [](SystemRecord& r) { r.SetU16(sysfield::kCallsToday.offset, 0x0300); },
       [](SystemRecord& r) { r.SetU16(sysfield::kCallsToday.offset, 5); }},
      {"a string with everything after its length",
       [](SystemRecord& r) { r.SetStr(sysfield::kSysopName, "Al"); },
       [](SystemRecord& r) { r.SetStr(sysfield::kSysopName, "Someone Else"); },
       // "Al" over "Not": the "t" beyond the new length and the zeros after it, not "meone Else"
       [](SystemRecord& r) { r.SetStr(sysfield::kSysopName, "Al"); }},
      {"reserved bytes and fields next to a changed one",
       [](SystemRecord& r) { r.SetU8(sysfield::kNumberOfNodes.offset, 4); },
       [](SystemRecord& r) {
         // Bytes 160 and 255 are set by raw position and changed on the disk side alone, so the
         // merge has to carry them over from there.
         r.bytes()[160] = 0x5A;
         r.bytes()[255] = 0xA5;
         r.SetU8(sysfield::kPasswordFailureComment.offset, 1);
       },
       [](SystemRecord& r) {
         r.SetU8(sysfield::kNumberOfNodes.offset, 4);
         r.bytes()[160] = 0x5A;
         r.bytes()[255] = 0xA5;
         r.SetU8(sysfield::kPasswordFailureComment.offset, 1);
       }},
  };
  for (const Case& c : cases) {
    SystemRecord mine = base, disk = base, expected = base;
    c.mine(mine);
    c.disk(disk);
    c.expected(expected);
    EXPECT_EQ(MergeSystemRecord(base, mine, disk), expected) << c.what;
  }
}

// Positions count from 1: a character at an odd position p is stored as c + p + d, at an even one
// as c + p - d.
TEST(PasswordScrambling, OddPositionsAddAndEvenPositionsSubtractTheOffset) {
  constexpr int d = kPasswordScrambleOffset;
  struct Case {
    std::string plain;
    std::string stored;
  };
  // In the last case 0xFF at position 1 gives 256 + d, which keeps just the low byte of d, and
  // 0x01 at position 2 gives 3 - d, which wraps round when d is above 3.
  const Case cases[] = {
      {"", ""},
      {"c", std::string(1, static_cast<char>('c' + 1 + d))},
      {"AB", {static_cast<char>('A' + 1 + d), static_cast<char>('B' + 2 - d)}},
      // modulo 256 in both directions
      {"\xFF\x01",
       {static_cast<char>((0xFF + 1 + d) & 0xFF), static_cast<char>((1 + 2 - d) & 0xFF)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrambleText(c.plain), c.stored) << c.plain;
    EXPECT_EQ(UnscrambleText(c.stored), c.plain) << c.plain;
  }
}

// Value i stands at position i + 1, so the sums run well past 255 and have to wrap. The text
// begins with a zero byte, which must not be taken for its end.
TEST(PasswordScrambling, EveryByteComesBackAtEveryPosition) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string stored = ScrambleText(all);
  // Without this check, functions that changed nothing would pass the round trip too.
  EXPECT_NE(stored, all);
  EXPECT_EQ(UnscrambleText(stored), all);
}

}  // namespace
}  // namespace bbsdata
