// Escape and command mode of the modem that lines without one answer for.
#include "platform/serial/modemcommands.h"

#include <cctype>

namespace platform::serial {

namespace {
// Any other byte sent between the 0x01 bytes starts the count again.
constexpr uint8_t kEscapeByte = 0x01;
constexpr size_t kCommandLimit = 40;  // a modem's command buffer
}  // namespace

ModemCommands::Action ModemCommands::Take(uint8_t byte, std::string& toCaller,
                                          std::string& answers) {
  if (!commandMode_) {
    if (byte == kEscapeByte) {
      // The first two escape bytes yield nothing. The count lives in a member, so an escape split
      // over several calls is still recognised.
      if (++escapeSeen_ < 3) return Action::kNone;
      escapeSeen_ = 0;
      commandMode_ = true;
      command_.clear();
      commandTooLong_ = false;
      answers += "0";
      return Action::kNone;
    }
    // Releases the held bytes ahead of the one that broke the run: 01 01 41 gives nothing,
    // nothing, then all three in order.
    toCaller.append(static_cast<size_t>(escapeSeen_), static_cast<char>(kEscapeByte));
    escapeSeen_ = 0;
    toCaller.push_back(static_cast<char>(byte));
    return Action::kNone;
  }
  if (byte == '\r') {
    const Action a = Command(answers);
    command_.clear();
    commandTooLong_ = false;
    return a;
  }
  // Dropping LF keeps a CR LF ending from leaking into the next command.
  if (byte == '\n' || byte == ' ') return Action::kNone;
  if (command_.size() < kCommandLimit) {
    command_.push_back(static_cast<char>(std::toupper(byte)));
  } else {
    // The rest of the line is swallowed until CR, so a cut-off command is answered "4" and never
    // run.
    commandTooLong_ = true;
  }
  return Action::kNone;
}

ModemCommands::Action ModemCommands::Command(std::string& answers) {
  if (command_.empty()) return Action::kNone;
  // A one-letter line such as "A" also fails this comparison, so substr(2) below always has two
  // characters to skip.
  if (commandTooLong_ || command_.compare(0, 2, "AT") != 0) {
    answers += "4";
    return Action::kNone;
  }
  const std::string rest = command_.substr(2);
  if (rest == "H" || rest == "H0") return Action::kHangUp;
  if (rest == "O" || rest == "O0") {
    commandMode_ = false;
    return Action::kNone;
  }
  answers += "0";
  return Action::kNone;
}

}  // namespace platform::serial
