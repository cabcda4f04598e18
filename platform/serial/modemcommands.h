// The modem a door expects on its line, for lines that have none (standard I/O, sockets): the
// door's escape (three 0x01 bytes in a row) puts the line into command mode and is answered with
// "0"; in command mode a line ended by CR is a command: "ATH" hangs up, "ATO" goes back online,
// any other "AT" command is answered "0" and anything else "4" (error). Neither the escape nor a
// command ever reaches the caller.
//
// There is no guard time: the door's text never holds three Ctrl-A bytes in a row, and a guard
// measured on the line's real clock would miss the door's own waits under a test clock. A
// lone 0x01 (or two) is held back until the next byte shows it is not the escape.
#pragma once

#include <cstdint>
#include <string>

namespace platform::serial {

class ModemCommands {
 public:
  enum class Action { kNone, kHangUp };

  // One byte from the door: what goes on to the caller is appended to toCaller, the modem's
  // answers to the door to answers.
  Action Take(uint8_t byte, std::string& toCaller, std::string& answers);

  bool CommandMode() const { return commandMode_; }

 private:
  Action Command(std::string& answers);

  bool commandMode_ = false;
  int escapeSeen_ = 0;
  std::string command_;
  bool commandTooLong_ = false;
};

}  // namespace platform::serial
