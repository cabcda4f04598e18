// The caller on the process's standard input and output, as a BBS starts a door on Linux: a
// pipe, a socket or a pseudo-terminal.
#include <fcntl.h>
#include <unistd.h>

#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"

namespace platform::serial {

std::shared_ptr<LineDevice> OpenStdioLine(bool telnet, std::string* problem) {
  if (fcntl(STDIN_FILENO, F_GETFL) < 0 || fcntl(STDOUT_FILENO, F_GETFL) < 0) {
    if (problem) *problem = "standard input or output is closed";
    return nullptr;
  }
  StreamEnds ends;
  ends.in = STDIN_FILENO;
  ends.out = STDOUT_FILENO;
  ends.name = telnet ? "stdio,telnet" : "stdio";
  return MakeStreamLine(ends, telnet);
}

}  // namespace platform::serial
