/*
 * Pins the node record's disk layout and its merge rules. Expected images are mostly written by
 * numeric offset rather than through the descriptors, so a field that moves or changes width shows
 * up as a byte difference. The cases go from the defaults through integers, strings and the 6-byte
 * real to the merge of two diverging copies.
 */
#include "bbsdata/noderecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace bbsdata {
namespace {

// Puts bytes into an image at a raw offset (the tests spell the layout out by number).
void Put(NodeRecord::Image& img, int offset, std::initializer_list<int> bytes) {
  for (int b : bytes) img[offset++] = static_cast<uint8_t>(b);
}
// Writes the length byte and the characters only, leaving the rest of the field alone. Capacity is
// not checked, so the text must fit the field.
void PutStr(NodeRecord::Image& img, int offset, std::string_view s) {
  img[offset] = static_cast<uint8_t>(s.size());
  for (size_t i = 0; i < s.size(); ++i) img[offset + 1 + i] = static_cast<uint8_t>(s[i]);
}

TEST(NodeRecord, DefaultsByteForByte) {
  const NodeRecord r = DefaultNodeRecord({"C:\\BBS\\WORK\\", "C:\\BBS\\DISPLAY\\",
                                          "C:\\BBS\\EXTNOD1\\", "C:\\BBS\\MESSAGE\\", "12-20-26"});
  // Starting from zeros makes the comparison also cover reserved bytes and the unused tail of each
  // string.
  NodeRecord::Image want{};
  Put(want, 0, {1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0});
  PutStr(want, 14, "ARQ");
  PutStr(want, 18, "C:\\BBS\\WORK\\");
  PutStr(want, 47, "C:\\BBS\\DISPLAY\\");
  PutStr(want, 76, "C:\\BBS\\EXTNOD1\\");
  PutStr(want, 105, "C:\\BBS\\MESSAGE\\");
  PutStr(want, 134, "ATS0=0Q0V1E0M0H0S2=1X1^M");
  // The baud rate is four bytes, low byte first: 0x60 + 0x09 * 256 = 96 + 2304 = 2400.
  Put(want, 191, {1, 0, 1, 1, 0x60, 0x09, 0, 0});  // port 1, ring 1, node 1, 2400 baud
  Put(want, 203, {0x81, 0, 0, 0, 0, 0});           // 1.0
  PutStr(want, 209, "12-20-26");
  // Runs from 218 to 232: security 15 in two bytes, delay 28, a flag, a reserved byte, eight
  // interrupt entries and the two-byte break length.
  Put(want, 218, {15, 0, 28, 0, 0, 4, 3, 4, 3, 0, 0, 0, 0, 0, 0});
  PutStr(want, 233, "CONNECT");
  PutStr(want, 241, "ATZ^M");
  Put(want, 255, {1});
  EXPECT_EQ(r.bytes(), want);
}

TEST(NodeRecord, IntegerFieldsAreLittleEndianAtTheirOffsets) {
  NodeRecord r;
  r.setMinBaudRate(0xBEEF);
  // Port 258 and the negative baud rate below lie outside their descriptors' ranges; the setters
  // store them unchanged.
  r.setSerialPort(0x0102);
  r.setBaudRate(-2);
  r.setPrivateNodeSecurity(-300);
  r.setBreakLength(1000);
  r.setComIrq(1, 7);
  r.setComIrq(8, 5);
  NodeRecord::Image want{};
  Put(want, 8, {0xEF, 0xBE});
  Put(want, 191, {0x02, 0x01});
  Put(want, 195, {0xFE, 0xFF, 0xFF, 0xFF});
  // -300 in 16-bit two's complement is 65536 - 300 = 0xFED4.
  Put(want, 218, {0xD4, 0xFE});
  Put(want, 223, {7, 0, 0, 0, 0, 0, 0, 5});
  Put(want, 231, {0xE8, 0x03});
  EXPECT_EQ(r.bytes(), want);
  EXPECT_EQ(r.minBaudRate(), 0xBEEF);
  EXPECT_EQ(r.serialPort(), 0x0102);
  EXPECT_EQ(r.baudRate(), -2);
  EXPECT_EQ(r.privateNodeSecurity(), -300);
  EXPECT_EQ(r.breakLength(), 1000);
  EXPECT_EQ(r.comIrq(8), 5);
}

TEST(NodeRecord, StringsNeverReachPastTheirField) {
  struct Case {
    Field field;
    int lengthByte;
    std::string want;
  };
  NodeRecord::Image img;
  // Each byte's letter tells its offset: 15 holds 'p' and 242 holds 'i', so a read that starts or
  // ends in the wrong place returns different letters.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>('a' + i % 26);
  const Case cases[] = {
      {nodefield::kErrorCorrectionMessage, 255, "pqr"},  // cut at capacity 3
      {nodefield::kErrorCorrectionMessage, 2, "pq"},
      {nodefield::kPreInitString, 7, "ijklmn"},  // capacity 6, the flag at 255 is not read
      {nodefield::kWorkFilesPath, 0, ""},
  };
  for (const Case& c : cases) {
    NodeRecord r(img);
    // Only the length byte changes; the text that follows is still the filler.
    r.SetU8(c.field.offset, static_cast<uint8_t>(c.lengthByte));
    EXPECT_EQ(r.Str(c.field), c.want) << "offset " << c.field.offset;
  }
}

TEST(NodeRecord, SettingAStringCutsToCapacityAndLeavesTheRest) {
  NodeRecord::Image img;
  // A nonzero filler exposes any byte that SetStr clears or overwrites beyond the new text.
  img.fill(0xEE);
  NodeRecord r(img);
  r.SetStr(nodefield::kPreInitString, "ATZ^M^M^M");
  // The cut counts characters, so it can split a ^M pair, as it does here after six.
  EXPECT_EQ(r.Str(nodefield::kPreInitString), "ATZ^M^");
  EXPECT_EQ(r.U8(241), 6);
  EXPECT_EQ(r.U8(255), 0xEE);
  r.SetStr(nodefield::kErrorCorrectionMessage, "V");
  NodeRecord::Image want = img;
  Put(want, 14, {1, 'V'});
  PutStr(want, 241, "ATZ^M^");
  EXPECT_EQ(r.bytes(), want);  // bytes beyond the new length are as they were
}

TEST(NodeRecord, UploadCompensationConvertsBothWays) {
  struct Case {
    double value;
    std::array<uint8_t, 6> bytes;
  };
  // The first byte is the exponent plus 129, and the top bit of the last byte is the sign. For
  // example, -2.25 is -1.125 * 2^1: exponent 0x82, fraction 0x10, with the sign 0x90. An exponent
  // byte of 0 means zero.
  const Case cases[] = {
      {1.0, {0x81, 0, 0, 0, 0, 0}},      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.5, {0x81, 0, 0, 0, 0, 0x40}},   {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {-2.25, {0x82, 0, 0, 0, 0, 0x90}}, {0.5, {0x80, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<toolkit::Real48> real = toolkit::Real48::FromDouble(c.value);
    ASSERT_TRUE(real) << c.value;
    NodeRecord r;
    r.setUploadCompensation(*real);
    EXPECT_EQ(
        (std::array<uint8_t, 6>{r.U8(203), r.U8(204), r.U8(205), r.U8(206), r.U8(207), r.U8(208)}),
        c.bytes)
        << c.value;
    EXPECT_EQ(r.uploadCompensation().ToDouble(), c.value);
    // The neighbouring bytes, the end of a reserved run and the date's length byte, must not be
    // touched by the six-byte write.
    EXPECT_EQ(r.U8(202), 0);
    EXPECT_EQ(r.U8(209), 0);
  }
  // 2^200 is beyond the one-byte exponent, and the format has no NaN, so both conversions yield no
  // value.
  EXPECT_FALSE(toolkit::Real48::FromDouble(std::ldexp(1.0, 200)));
  EXPECT_FALSE(toolkit::Real48::FromDouble(std::numeric_limits<double>::quiet_NaN()));
}

TEST(NodeRecord, MergeKeepsAnotherRunsFieldsAndTakesTheEditorsWhole) {
  const NodeRecord base =
      DefaultNodeRecord({"C:\\WORK", "C:\\DISP", "C:\\PROT", "C:\\MSG", "12-20-26"});
  NodeRecord mine = base, disk = base;
  // The field now holds length 4 and "D:\W" followed by "ORK", left over from "C:\WORK".
  mine.setWorkFilesPath("D:\\W");  // shorter: the bytes beyond the new length come along
  mine.setComIrq(3, 5);
  disk.setBaudRate(9600);  // a command-line run meanwhile
  // Entry 4 changes on disk while entry 3 changes in the editor; both survive because the table is
  // merged byte by byte.
  disk.setComIrq(4, 7);
  disk.setWorkFilesPath("E:\\ELSEWHERE");
  disk.bytes()[250] = 0x5A;  // a reserved byte the BBS may use
  NodeRecord expected = disk;
  // 29 is the length byte plus the capacity of 28, so the leftover characters are expected from
  // the editor's copy too.
  std::copy_n(mine.bytes().begin() + nodefield::kWorkFilesPath.offset, 29,
              expected.bytes().begin() + nodefield::kWorkFilesPath.offset);
  expected.setComIrq(3, 5);
  const NodeRecord merged = MergeNodeRecord(base, mine, disk);
  EXPECT_EQ(merged, expected);
  EXPECT_EQ(merged.workFilesPath(), "D:\\W");
  EXPECT_EQ(merged.baudRate(), 9600);
  EXPECT_EQ(merged.comIrq(4), 7);
  // With no edits, the merge must return the disk record unchanged.
  EXPECT_EQ(MergeNodeRecord(base, base, disk), disk);
}

}  // namespace
}  // namespace bbsdata
