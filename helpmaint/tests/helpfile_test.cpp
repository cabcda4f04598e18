/*
 * Exercises the record layer of the help file directly, without keys or a menu. A test lays down
 * raw bytes with WriteFile, opens them into the fixture's RecordFile through OpenHelpFile, and
 * then reads or writes by 0-based index. Results are checked twice where it matters: in the
 * returned value and error, and in the bytes found in the file afterwards. Tests that wrote
 * records close the file before they read it back.
 */
#include "helpmaint/helpfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helpmaint/tests/help_fixture.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"

namespace helpmaint {
namespace {

using testing::Numbered;
using testing::Record;

class HelpFileTest : public testing::HelpTest {
 protected:
  platform::RecordFile file;
};

TEST_F(HelpFileTest, MissingFileIsCreatedEmpty) {
  ASSERT_EQ(OpenHelpFile(file).value, HelpFileAccess::kReadWrite);
  EXPECT_TRUE(FileExists());
  EXPECT_EQ(HelpRecordCount(file).value, 0);
  // Filled beforehand, so that a refused read that still touched the caller's record would show.
  HelpRecord rec = Record({"untouched"});
  EXPECT_FALSE(ReadHelpRecord(file, 0, rec).value);
  EXPECT_EQ(LineText(rec.line1), "untouched");
  EXPECT_EQ(platform::IOResult(), 0);
}

TEST_F(HelpFileTest, ReadsWholeRecordsOnlyAndRefusesIndexesOutsideTheFile) {
  // 3 * 366 + 100 is 1198 bytes, which holds 3 whole records; index 3, where the stray bytes
  // begin, is refused just like 4 and -1.
  WriteFile(Numbered(3), std::string(100, 'z'));  // a torn last record
  ASSERT_EQ(OpenHelpFile(file).value, HelpFileAccess::kReadWrite);
  EXPECT_EQ(HelpRecordCount(file).value, 3);
  const struct {
    int32_t index;
    bool ok;
    const char* line1;
  } cases[] = {{0, true, "Text of record 1"},
               {2, true, "Text of record 3"},
               {3, false, "before"},
               {-1, false, "before"},
               {4, false, "before"}};
  for (const auto& c : cases) {
    HelpRecord rec = Record({"before"});
    const HelpIo<bool> read = ReadHelpRecord(file, c.index, rec);
    EXPECT_EQ(read.value, c.ok) << c.index;
    EXPECT_EQ(read.error, 0) << c.index;
    EXPECT_EQ(LineText(rec.line1), c.line1) << c.index;
  }
}

TEST_F(HelpFileTest, WritesInPlaceAppendsAtTheEndAndRefusesGaps) {
  WriteFile(Numbered(2));
  const std::string before = FileBytes();
  ASSERT_EQ(OpenHelpFile(file).value, HelpFileAccess::kReadWrite);
  // With two records, index 2 would append; index 3 would leave a hole of one record, so nothing
  // is written.
  EXPECT_FALSE(WriteHelpRecord(file, 3, Record({"gap"})).value);
  EXPECT_FALSE(WriteHelpRecord(file, -1, Record({"nowhere"})).value);
  EXPECT_EQ(FileBytes(), before);

  ASSERT_TRUE(WriteHelpRecord(file, 1, Record({"second, new"})).value);
  ASSERT_TRUE(WriteHelpRecord(file, 2, Record({"third"})).value);
  file.Close();
  const auto recs = FileRecords();
  ASSERT_EQ(recs.size(), 3u);
  // Record 0 fills bytes 0 to 365, so the write at index 1 must begin exactly behind them.
  EXPECT_EQ(FileBytes().substr(0, 366), before.substr(0, 366));
  EXPECT_EQ(LineText(recs[1].line1), "second, new");
  EXPECT_EQ(LineText(recs[2].line1), "third");
}

TEST_F(HelpFileTest, AppendingReplacesATornLastRecord) {
  WriteFile(Numbered(1), "partial");
  ASSERT_EQ(OpenHelpFile(file).value, HelpFileAccess::kReadWrite);
  // The count is 1 although the file has 373 bytes, so the record goes to offset 366, over the
  // seven stray bytes, and ends at 732.
  ASSERT_TRUE(WriteHelpRecord(file, HelpRecordCount(file).value, Record({"next"})).value);
  file.Close();
  EXPECT_EQ(FileBytes().size(), 2u * 366);
  EXPECT_EQ(LineText(FileRecords()[1].line1), "next");
}

TEST_F(HelpFileTest, FileHeldAgainstWritersOpensForReadingAndIsNotTruncated) {
  WriteFile(Numbered(2));
  const std::string before = FileBytes();
  uint16_t err = 0;
  const int holder =
      testsupport::Coded(platform::dos::Open("TARNWICK.HLP", 0x20), &err);  // read, deny write
  ASSERT_GE(holder, 0) << err;
  EXPECT_EQ(OpenHelpFile(file).value, HelpFileAccess::kReadOnly);
  EXPECT_EQ(HelpRecordCount(file).value, 2);
  HelpRecord rec{};
  EXPECT_TRUE(ReadHelpRecord(file, 1, rec).value);
  EXPECT_EQ(LineText(rec.line1), "Text of record 2");
  file.Close();
  testsupport::Coded(platform::dos::Close(holder), &err);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(HelpFileTest, NameTakenByADirectoryIsNeitherOpenedNorCreated) {
  // A directory of that name defeats both the open and the attempt to create the file.
  std::filesystem::create_directory(HostFile());
  const HelpIo<HelpFileAccess> opened = OpenHelpFile(file);
  EXPECT_EQ(opened.value, HelpFileAccess::kNone);
  EXPECT_NE(opened.error, 0);
  EXPECT_TRUE(std::filesystem::is_directory(HostFile()));
}

}  // namespace
}  // namespace helpmaint
