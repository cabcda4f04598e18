// The drop file another BBS wrote for the door: DOOR32.SYS or DOOR.SYS (the first byte of the
// input picks which). Whatever the lines say, the name the door shows is at most 50 characters
// without control bytes, a DOOR32.SYS caller gets a port 1..4, and numbers convert back as read.
#include <string>

#include "doorkit/doorinfo.h"
#include "doorkit/dropfiles.h"
#include "fuzz/fuzzscratch.h"
#include "toolkit/text.h"

namespace {

using namespace doorkit;

void CheckShownName(const std::string& name) {
  FUZZ_CHECK(name.size() <= kMaxUserName);
  for (char c : name) FUZZ_CHECK(static_cast<uint8_t>(c) >= 32 && c != 127);
}

void CheckNumber(const std::string& line) {
  const std::string trimmed = toolkit::Trim(line);
  const int32_t n = DoorNumber(trimmed);
  if (trimmed.empty()) FUZZ_CHECK(n == -1);
  if (!trimmed.empty() && n != 0) FUZZ_CHECK(DoorNumber(std::to_string(n)) == n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16 * 1024) return -1;
  const std::string_view name = data[0] % 2 == 0 ? kDoor32Name : kDoorSysName;
  twfuzz::PutFile(name, data + 1, size - 1);
  const std::vector<std::string> lines = twfuzz::TextLines(name);

  const DropFormat format = DropFormatOf(name);
  FUZZ_CHECK(format == (name == kDoor32Name ? DropFormat::kDoor32 : DropFormat::kDoorSys));
  DropInfo drop;
  for (size_t i = 0; i < lines.size(); ++i) {
    CheckNumber(lines[i]);
    ApplyDropLine(format, drop, static_cast<int>(i) + 1, lines[i]);
  }
  FUZZ_CHECK(drop.userName.size() <= kMaxUserName);
  DoorInfo info;
  TakeDropInfo(format, drop, info);
  if (format == DropFormat::kDoor32 && !drop.localMode)
    FUZZ_CHECK(drop.commPort >= 1 && drop.commPort <= 4);
  FUZZ_CHECK(info.localMode == drop.localMode);
  CheckShownName(info.userName);
  return 0;
}
