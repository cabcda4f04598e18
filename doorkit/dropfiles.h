// Door information files that BBSes on Linux write for a door: DOOR32.SYS and DOOR.SYS. The door
// looks for them after its own four names; each line is trimmed of spaces and numbers convert as
// in the door's own file (an empty line is -1, text that is not a whole number 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

struct DoorInfo;

constexpr std::string_view kDoor32Name = "DOOR32.SYS";
constexpr std::string_view kDoorSysName = "DOOR.SYS";

enum class DropFormat { kDoor32, kDoorSys };

// What a drop file says, in the door's terms. Finish settles it once the last line is read.
struct DropInfo {
  std::string userName;     // as written, at most 50 characters; empty when not given
  uint32_t callerBaud = 0;  // the caller's rate
  uint8_t commPort = 0;     // 1..4 for a remote caller
  int16_t securityLevel = 0;
  bool callerAnsi = false;
  bool localMode = false;  // no caller on a line: the door runs locally
  int socket = -1;  // DOOR32.SYS comm type 2: the caller's inherited telnet socket (-1: none given)
  // As read, before Finish.
  int32_t commType = -1;  // DOOR32.SYS line 1
  int32_t handle = -1;    // DOOR32.SYS line 2
};

// The first of "DOOR32.SYS" and "DOOR.SYS" found in dir (a DOS directory ending in a
// backslash, empty for the current one; any attributes), or an empty string.
std::string ChooseDropFile(std::string_view dir = {});
DropFormat DropFormatOf(std::string_view fileName);
bool IsDropFileName(std::string_view fileName);

// Stores what line lineNo (from 1) says.
void ApplyDropLine(DropFormat format, DropInfo& info, int lineNo, std::string_view line);

// Settles local or remote, the port and the rate after the last line.
void FinishDropInfo(DropFormat format, DropInfo& info);

// For a caller on an inherited telnet socket, makes that socket the line of COM1 ("fd:N,telnet";
// "stdio,telnet" for a handle of 0 or 1) unless a COM1 setting in the environment says
// otherwise, which wins. Returns the setting used,
// or an empty string when none was made.
std::string UseDropLine(const DropInfo& info);

// After the last line: settles the drop file's values and takes them into the door's: the port
// opens at the caller's rate, a name is shown only as a safe name, and a telnet socket becomes
// the line of COM1 (UseDropLine).
void TakeDropInfo(DropFormat format, DropInfo& drop, DoorInfo& info);

}  // namespace doorkit
