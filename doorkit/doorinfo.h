// The door information file that the BBS writes for a door: which of the four names is there,
// and the values its lines carry, read by their position.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace doorkit {

// What the door knows about its caller and line after start-up.
struct DoorInfo {
  std::string userName = "LOCAL USAGE";  // line 2, at most 50 characters, no control bytes
  int32_t callerBaud = 0;                // line 5: 0 means no caller (the door runs locally)
  uint8_t commPort = 0;                  // line 6: 1..4
  bool callerAnsi = false;               // line 10
  int16_t securityLevel = 0;             // line 11
  bool useCallerBaud = false;            // line 19: open the port at callerBaud, not portBaud
  int32_t portBaud = 0;                  // line 20
  bool localMode = false;                // no caller: the serial port is not used
};

constexpr size_t kMaxUserName = 50;

// The names the BBS may write, in the order they are looked for.
constexpr std::string_view kDoorFileNames[] = {"TWDOORS.DAT", "TWMAIN.DAT", "TWMESS.DAT",
                                               "TWFILE.DAT"};

// The first of the four names found in dir (a DOS directory ending in a backslash; empty for the
// current directory; any attributes), else the first of the drop files of other BBSes
// ("DOOR32.SYS", "DOOR.SYS"), else "TWDOORS.DAT".
std::string ChooseDoorFile(std::string_view dir = {});
// Whether name is there in dir (any attributes).
bool DoorFileThere(std::string_view dir, std::string_view name);
// Every name the door looks for, in order, for messages.
std::string DoorFileNamesLookedFor();

// The number a line of the file stands for: -1 for an empty line, 0 for text that is not a
// whole decimal number, else its value.
int32_t DoorNumber(std::string_view trimmed);

// A value stored only when it is not negative and fits its field; a value too big for the field
// cannot be what the BBS meant and is taken as 0.
template <typename T>
void StoreIfNotNegative(T& field, int32_t value) {
  if (value < 0) return;
  field =
      static_cast<uint32_t>(value) <= std::numeric_limits<T>::max() ? static_cast<T>(value) : T{0};
}

// Stores what line lineNo (from 1) of the file says. The line is trimmed of spaces first.
void ApplyDoorLine(DoorInfo& info, int lineNo, std::string_view line);

// A caller's name as it may be shown and stored: control bytes (which would move the cursor or
// start an escape sequence on every screen that shows it) become "?".
std::string SafeName(std::string_view name);

}  // namespace doorkit
