// twguess: the guess-a-number door.
#include "guess/twguess.h"

#include "platform/about.h"
#include "platform/program.h"

namespace {

// The designated initializers must stay in the order in which ProgramAbout declares its members.
// The raw string keeps each line break and space as typed and ends at the first closing
// parenthesis directly followed by a double quote, so the help text must not contain that pair;
// quotes elsewhere, as around ,utf8, need no escape.
constexpr platform::ProgramAbout kAbout{.name = "twguess",
                                        .usage = R"(Usage: twguess [-D PATH] [/L | LOCAL]
A door game: the BBS starts it for a caller, who has 30 seconds to find a number from 0 to
999. Everything goes to the caller's serial line and to the local screen; the best games of
all nodes are kept in a shared top-ten list.

  -D PATH, --dropfile PATH  the door information file, or the directory to look for one
             in (a node's own); TWGUESS.TOP stays in the current directory
  /L, LOCAL  play at the local keyboard when no door information file is there

Files (current directory):
  TWDOORS.DAT, TWMAIN.DAT, TWMESS.DAT, TWFILE.DAT  the door information file the BBS wrote
                (the first found is read); else DOOR32.SYS or DOOR.SYS
  TWGUESS.TOP   the top-ten list, shared by all nodes; created empty when missing

Environment:
  TWCOM1..TWCOM4  the line behind each serial port (default /dev/ttyS0..3, or the
                  connection on standard I/O when that is a socket: inetd, systemd, socat):
                  a device path, pty:LINK, none, stdio[,telnet] (the caller on standard
                  input and output), fd:N[,telnet] (an inherited connected socket),
                  listen:[ADDR:]PORT[,wait=SECONDS] (wait for one telnet caller; loopback
                  unless ADDR is named); ",utf8" after any of them: the caller's
                  terminal speaks UTF-8
  TWCHARSET       utf8: every line speaks UTF-8 with its caller
  TWLOCAL         the terminal for the local screen when the caller is on standard I/O
  TWDRIVES        where the DOS drives lie (default: drive C: is the current directory)

Exit codes:
  0  a normal end, a lost carrier, a hang-up, a serial port that cannot be opened
  1  no door information file in a remote run, the sysop's Shift-F1, a local idle
     time-out, Escape during a game
)",
                                        .door = true};

}  // namespace

// The local-keys setting has to come before ProgramMain, because the value that call returns ends
// the process and nothing placed after it would run.
int main(int argc, char** argv) {
  // A BBS may start the door with nothing on its standard input: no local keys then.
  platform::proc::SetLocalKeysOptional(true);
  // guess::Run is handed over as a function, not called here. The result becomes the exit status a
  // BBS sees: the launch tests expect 0 after a game played to its end and 1 when no door
  // information file is found.
  return platform::ProgramMain(kAbout, argc, argv, guess::Run);
}
