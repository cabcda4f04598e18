// An uploaded archive, whatever its bytes: reading its FILE_ID.DIZ never writes anything, keeps
// to the size limit, names only a top-level FILE_ID.DIZ, and the description made of it is lines
// of at most 44 characters, 220 in all, with no line ends left in it.
#include <algorithm>
#include <cctype>

#include "filelist/arj.h"
#include "filelist/diz.h"
#include "filelist/lister.h"
#include "fuzz/fuzzscratch.h"

namespace {

using namespace filelist;

constexpr size_t kLimit = 4096;

void CheckDescription(const std::string& text) {
  const std::string d = DescriptionFromDiz(text);
  FUZZ_CHECK(d.find_first_of("\r\n") == std::string::npos);
  size_t total = 0, start = 0;
  for (;;) {
    const size_t end = d.find(kLineSeparator, start);
    const std::string part = d.substr(start, end == std::string::npos ? end : end - start);
    FUZZ_CHECK(part.size() <= 44);
    total += part.size();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  FUZZ_CHECK(total <= 220);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return -1;
  twfuzz::PutFile("UPLOAD.ZIP", data, size);
  const platform::HostReadFile archive = platform::dos::OpenReadOnly("UPLOAD.ZIP").value;
  FUZZ_CHECK(archive.ok());
  for (const bool zipOnly : {true, false}) {
    std::string text, member;
    const LibraryRead r = ReadDizWithLibrary(archive, zipOnly, kLimit, &text, &member);
    FUZZ_CHECK(text.size() <= kLimit);
    if (r == LibraryRead::kFound) {
      std::string upper = member.starts_with("./") ? member.substr(2) : member;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      FUZZ_CHECK(upper == "FILE_ID.DIZ");
      CheckDescription(text);
    } else {
      FUZZ_CHECK(text.empty());
    }
  }
  // The same bytes as an ARJ archive: a member found lies within the bytes and is a top-level
  // FILE_ID.DIZ.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto m = FindArjDiz(bytes)) {
    FUZZ_CHECK(m->dataOffset + m->compressedSize <= size);
    FUZZ_CHECK(m->name.size() == 11 && m->name.find_first_of("/\\") == std::string::npos);
  }
  // The same bytes as the member's text.
  CheckDescription(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(twfuzz::HostFileSize("UPLOAD.ZIP") == static_cast<int64_t>(size));
  return 0;
}
