// "TWFAREA.DAT" as the BBS's configuration left it, and a listing as nodes and sysops left it:
// every area's name and path stay within their fields, a path normalizes to one directory, the
// listing name fits 8.3, and every listing line gives a name of at most 12 characters.
#include <cstring>

#include "filelist/lister.h"
#include "fuzz/fuzzscratch.h"

namespace {

using namespace filelist;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return -1;
  for (size_t at = 0; at + kAreaRecordSize <= size; at += kAreaRecordSize) {
    AreaRecord area;
    std::memcpy(area.bytes().data(), data + at, kAreaRecordSize);
    FUZZ_CHECK(area.name().size() <= static_cast<size_t>(AreaRecord::kName.capacity));
    FUZZ_CHECK(area.path().size() <= static_cast<size_t>(AreaRecord::kPath.capacity));
    const std::string dir = NormalizeDirPath(area.path());
    FUZZ_CHECK(!dir.empty() && dir.back() == '\\');
    FUZZ_CHECK(dir.size() == 1 || dir[dir.size() - 2] != '\\');
    FUZZ_CHECK(dir.find(' ') == std::string::npos);
    FUZZ_CHECK(NormalizeDirPath(dir) == dir);
    const uint16_t number = static_cast<uint16_t>(at / kAreaRecordSize + 1);
    FUZZ_CHECK(ListingNameFor(area, number).size() <= 12);
  }
  // The same bytes as a listing.
  twfuzz::PutFile(kDiskListingName, data, size);
  for (const std::string& line : twfuzz::TextLines(kDiskListingName)) {
    const std::string name = ListedName(line);
    FUZZ_CHECK(name.size() <= 12);
    FUZZ_CHECK(name.empty() || (name.front() != ' ' && name.back() != ' '));
    if (IsEntryLine(line)) FUZZ_CHECK(line.size() >= 26 && line[17] == ',' && line[25] == '-');
  }
  return 0;
}
