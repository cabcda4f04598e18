// The checks both record targets make: a record file of any size reads whole or not at all, its
// strings (the text fields of its table) stay within their fields and go back unchanged, a locked
// write reads back as written, and a merge with what another node wrote keeps each side's fields.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "bbsdata/recordfile.h"
#include "fuzz/fuzzscratch.h"

namespace twfuzz {

template <class Record>
Record RecordFrom(const uint8_t* data, size_t size, size_t index) {
  Record r;
  const size_t from = index * Record::kSize;
  if (from < size) std::memcpy(r.bytes().data(), data + from, std::min(Record::kSize, size - from));
  return r;
}

template <class Record, class Merge>
void CheckRecordFile(std::string_view fileName, const uint8_t* data, size_t size,
                     std::span<const bbsdata::Field> fields, Merge merge) {
  PutFile(fileName, data, size);
  Record rec = RecordFrom<Record>(data, size, 1);  // anything but what the file holds
  const Record before = rec;
  const bbsdata::ReadResult r = bbsdata::ReadRecordFile(fileName, rec.bytes());
  FUZZ_CHECK(r.open == 0);
  if (size < Record::kSize) {
    FUZZ_CHECK(r.read == 100);
    FUZZ_CHECK(rec == before);
    return;
  }
  FUZZ_CHECK(r.read == 0);
  FUZZ_CHECK(std::memcmp(rec.bytes().data(), data, Record::kSize) == 0);

  for (const bbsdata::Field& f : fields) {
    if (f.type != bbsdata::FieldType::kText) continue;
    const std::string text = rec.Str(f);
    FUZZ_CHECK(text.size() <= static_cast<size_t>(f.capacity));
    Record again = rec;
    again.SetStr(f, text);
    if (rec.U8(f.offset) <= f.capacity) {
      FUZZ_CHECK(again == rec);
    } else {  // a damaged length byte is written back as the field's capacity, nothing else moves
      FUZZ_CHECK(again.U8(f.offset) == f.capacity);
      again.SetU8(f.offset, rec.U8(f.offset));
      FUZZ_CHECK(again == rec);
    }
  }

  // A write changes record 0 only: whatever the file held after it stays.
  Record mine = RecordFrom<Record>(data, size, 2);
  bbsdata::WriteOptions options;
  options.lockRequired = true;
  FUZZ_CHECK(bbsdata::WriteRecordFile(fileName, mine.bytes(), options).ok());
  FUZZ_CHECK(HostFileSize(fileName) == static_cast<int64_t>(size));
  Record back;
  FUZZ_CHECK(bbsdata::ReadRecordFile(fileName, back.bytes()).ok());
  FUZZ_CHECK(back == mine);

  // Merging: nothing changed keeps the disk; nothing changed elsewhere gives the editor's record;
  // each byte of a merge comes from one of the two.
  const Record base = rec;
  const Record disk = RecordFrom<Record>(data, size, 3);
  FUZZ_CHECK(merge(base, base, disk) == disk);
  FUZZ_CHECK(merge(base, mine, base) == mine);
  const Record m = merge(base, mine, disk);
  for (size_t i = 0; i < Record::kSize; ++i) {
    FUZZ_CHECK(m.bytes()[i] == mine.bytes()[i] || m.bytes()[i] == disk.bytes()[i]);
    if (mine.bytes()[i] != base.bytes()[i]) FUZZ_CHECK(m.bytes()[i] == mine.bytes()[i]);
  }
}

}  // namespace twfuzz
