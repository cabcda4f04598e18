#include "doorkit/doorinfo.h"

#include "doorkit/dropfiles.h"
#include "platform/dos/dosfs.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

bool SaysTrue(std::string_view line) {
  return line.find("TRUE") != std::string_view::npos;
}

}  // namespace

bool DoorFileThere(std::string_view dir, std::string_view name) {
  platform::dos::SearchRec rec;
  return platform::dos::FindFirst(std::string(dir) + std::string(name), platform::dos::kAttrAny,
                                  &rec)
      .ok();
}

std::string ChooseDoorFile(std::string_view dir) {
  for (std::string_view name : kDoorFileNames)
    if (DoorFileThere(dir, name)) return std::string(name);
  std::string drop = ChooseDropFile(dir);
  return drop.empty() ? std::string(kDoorFileNames[0]) : drop;
}

std::string DoorFileNamesLookedFor() {
  std::string names;
  for (std::string_view name : kDoorFileNames) names += std::string(name) + ", ";
  return names + std::string(kDoor32Name) + ", " + std::string(kDoorSysName);
}

int32_t DoorNumber(std::string_view trimmed) {
  if (trimmed.empty()) return -1;
  return toolkit::ParseNumber(trimmed).value_or(0);
}

std::string SafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return out;
}

void ApplyDoorLine(DoorInfo& info, int lineNo, std::string_view raw) {
  const std::string line = toolkit::Trim(raw);
  const int32_t n = DoorNumber(line);
  switch (lineNo) {
    case 2:
      info.userName = SafeName(std::string_view(line).substr(0, kMaxUserName));
      break;
    case 5:
      // Always stored (an empty line's -1 too); rates are kept whole, so a caller at 115200 is
      // a caller, and a rate the port cannot take is refused when the port opens.
      info.callerBaud = n;
      break;
    case 6:
      StoreIfNotNegative(info.commPort, n);
      break;
    case 10:
      info.callerAnsi = SaysTrue(line);
      break;
    case 11:
      StoreIfNotNegative(info.securityLevel, n);
      break;
    case 19:
      info.useCallerBaud = SaysTrue(line);
      break;
    case 20:
      StoreIfNotNegative(info.portBaud, n);
      break;
    default:
      break;  // lines the door reads past but does not use
  }
}

}  // namespace doorkit
