// "TARNWICK.HLP" as any program may have left it: every whole record reads, its lines stay within
// their capacity, show on one row, and what is written back reads back the same; a short piece at
// the end is never a record and the next add makes the file whole records again.
#include <cstring>

#include "fuzz/fuzzscratch.h"
#include "helpmaint/helpfile.h"
#include "helpmaint/helprecord.h"

namespace {

using namespace helpmaint;

constexpr size_t kMaxRecords = 80;

void CheckRecord(const HelpRecord& rec) {
  int hidden = 0;
  for (int n = 1; n <= kHelpLinesPerRecord; ++n) {
    const std::string text = LineText(LineOf(rec, n));
    FUZZ_CHECK(text.size() <= kHelpLineCapacity);
    FUZZ_CHECK(text.size() == std::min<size_t>(LineOf(rec, n).length, kHelpLineCapacity));
    if (!text.empty() && text[0] == '\\') ++hidden;
    HelpLine copy{};
    SetLineText(copy, text);
    FUZZ_CHECK(LineText(copy) == text);
  }
  const std::vector<std::string> rows = VisibleHelpRows(rec);
  FUZZ_CHECK(rows.size() == static_cast<size_t>(kHelpLinesPerRecord - hidden));
  platform::Console& con = twfuzz::Con();
  for (const std::string& row : rows) {
    FUZZ_CHECK(row.size() <= kHelpLineCapacity);
    // Stored bytes are shown as glyphs: whatever they are, the cursor only moves along the row.
    con.Window(1, 1, 80, 25);
    con.GotoXY(1, 13);
    con.WriteGlyphs(row);
    FUZZ_CHECK(con.WhereY() == 13);
    FUZZ_CHECK(con.WhereX() == static_cast<int>(row.size()) + 1);
    for (size_t i = 0; i < row.size(); ++i)
      FUZZ_CHECK(con.Memory()[(12 * 80 + i) * 2] == static_cast<uint8_t>(row[i]));
  }
}

HelpRecord Normalised(const HelpRecord& rec) {
  HelpRecord out{};
  for (int n = 1; n <= kHelpLinesPerRecord; ++n)
    SetLineText(LineOf(out, n), LineText(LineOf(rec, n)));
  return out;
}

bool SameText(const HelpRecord& a, const HelpRecord& b) {
  for (int n = 1; n <= kHelpLinesPerRecord; ++n)
    if (LineText(LineOf(a, n)) != LineText(LineOf(b, n))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxRecords * kHelpRecordSize + kHelpRecordSize - 1) return -1;
  twfuzz::PutFile(kHelpFileName, data, size);
  platform::RecordFile file;
  FUZZ_CHECK(OpenHelpFile(file).value == HelpFileAccess::kReadWrite);
  const int32_t count = HelpRecordCount(file).value;
  FUZZ_CHECK(count == static_cast<int32_t>(size / kHelpRecordSize));

  HelpRecord rec{};
  FUZZ_CHECK(!ReadHelpRecord(file, -1, rec).value);
  FUZZ_CHECK(!ReadHelpRecord(file, count, rec).value);
  for (int32_t i = 0; i < count; ++i) {
    FUZZ_CHECK(ReadHelpRecord(file, i, rec).value);
    FUZZ_CHECK(
        std::memcmp(&rec, data + static_cast<size_t>(i) * kHelpRecordSize, kHelpRecordSize) == 0);
    CheckRecord(rec);
    // A change writes the record as the editor holds it; it reads back with the same text.
    const HelpRecord written = Normalised(rec);
    FUZZ_CHECK(WriteHelpRecord(file, i, written).value);
    HelpRecord back{};
    FUZZ_CHECK(ReadHelpRecord(file, i, back).value);
    FUZZ_CHECK(SameText(back, rec));
  }
  FUZZ_CHECK(HelpRecordCount(file).value == count);

  // No gap can be written; an add lands at the end, over any short piece.
  FUZZ_CHECK(!WriteHelpRecord(file, count + 1, rec).value);
  FUZZ_CHECK(WriteHelpRecord(file, count, Normalised(rec)).value);
  file.Close();
  FUZZ_CHECK(twfuzz::HostFileSize(kHelpFileName) ==
             static_cast<int64_t>(count + 1) * kHelpRecordSize);
  return 0;
}
