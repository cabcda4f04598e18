// DOOR32.SYS and DOOR.SYS, read by their lines.
#include "doorkit/dropfiles.h"

#include <cstdlib>

#include "doorkit/doorinfo.h"
#include "platform/dos/dosfs.h"
#include "platform/serial/machine.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

constexpr size_t kMaxName = 50;
// A telnet caller's rate when the file gives none that a port could be opened at: the pace of
// a socket line matters little, and the fastest keeps the door brisk.
constexpr uint32_t kSocketRate = 115200;

// "COM1:" .. "COM4:" (the colon may be missing); "COM0:" and anything else read as 0.
uint8_t ComNumber(const std::string& text) {
  const std::string up = toolkit::UpperCaseText(text);
  if (up.size() < 4 || up.compare(0, 3, "COM") != 0) return 0;
  std::string digits = up.substr(3);
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  const int32_t n = toolkit::ParseNumber(digits).value_or(0);
  return n >= 0 && n <= 255 ? static_cast<uint8_t>(n) : 0;
}

}  // namespace

std::string ChooseDropFile(std::string_view dir) {
  for (std::string_view name : {kDoor32Name, kDoorSysName})
    if (DoorFileThere(dir, name)) return std::string(name);
  return {};
}

bool IsDropFileName(std::string_view fileName) {
  const std::string up = toolkit::UpperCaseText(fileName);
  return up == kDoor32Name || up == kDoorSysName;
}

DropFormat DropFormatOf(std::string_view fileName) {
  return toolkit::UpperCaseText(fileName) == kDoor32Name ? DropFormat::kDoor32
                                                         : DropFormat::kDoorSys;
}

void ApplyDropLine(DropFormat format, DropInfo& info, int lineNo, std::string_view raw) {
  const std::string line = toolkit::Trim(raw);
  const int32_t n = DoorNumber(line);
  if (format == DropFormat::kDoor32) {
    switch (lineNo) {
      case 1:
        info.commType = n;
        break;
      case 2:
        info.handle = n;
        break;
      case 3:
        StoreIfNotNegative(info.callerBaud, n);
        break;
      case 6:  // the real name; line 7 is the alias
        info.userName = line.substr(0, kMaxName);
        break;
      case 8:
        StoreIfNotNegative(info.securityLevel, n);
        break;
      case 10:
        info.callerAnsi = n >= 1;
        break;
      default:
        break;
    }
    return;
  }
  switch (lineNo) {
    case 1:
      info.commPort = ComNumber(line);
      break;
    case 2:
      StoreIfNotNegative(info.callerBaud, n);
      break;
    case 10:
      info.userName = line.substr(0, kMaxName);
      break;
    case 15:
      StoreIfNotNegative(info.securityLevel, n);
      break;
    case 20:
      info.callerAnsi = toolkit::UpperCaseText(line) == "GR";
      break;
    default:
      break;
  }
}

void FinishDropInfo(DropFormat format, DropInfo& info) {
  if (format == DropFormat::kDoorSys) {
    info.localMode = info.commPort == 0;
    return;
  }
  switch (info.commType) {
    case 1:  // serial: a handle of another system means nothing here, so 1..4 name the port
      info.commPort = info.handle >= 1 && info.handle <= 4 ? static_cast<uint8_t>(info.handle) : 1;
      break;
    case 2:
      info.commPort = 1;
      info.socket = info.handle >= 0 ? info.handle : -1;
      if (info.callerBaud < 50 || info.callerBaud > 115200) info.callerBaud = kSocketRate;
      break;
    default:  // 0, or a comm type the door does not know: no line to serve a caller on
      info.localMode = true;
      break;
  }
}

std::string UseDropLine(const DropInfo& info) {
  if (info.localMode || info.commType != 2 || std::getenv("TWCOM1")) return {};
  // A handle of standard input or output is the connection a launcher (inetd, systemd, socat)
  // put there, a socket or a pipe: the line on standard I/O. Any other handle that is no
  // descriptor still names the socket line, which then refuses it with its reason: the port
  // must not fall back to a serial device the telnet caller is not on.
  const std::string setting = info.socket == 0 || info.socket == 1
                                  ? std::string("stdio,telnet")
                                  : "fd:" + std::to_string(info.socket) + ",telnet";
  platform::serial::SetLineSetting(1, setting);
  return setting;
}

void TakeDropInfo(DropFormat format, DropInfo& drop, DoorInfo& info) {
  FinishDropInfo(format, drop);
  if (!drop.userName.empty()) info.userName = SafeName(drop.userName);
  info.callerBaud = drop.callerBaud;
  info.useCallerBaud = true;
  info.commPort = drop.commPort;
  info.securityLevel = drop.securityLevel;
  info.callerAnsi = drop.callerAnsi;
  info.localMode = drop.localMode;
  UseDropLine(drop);
}

}  // namespace doorkit
