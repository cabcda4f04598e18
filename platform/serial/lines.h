// Opening the line device a COM setting names, and the kinds of line a BBS on Linux hands a door
// today: its standard input and output, an inherited connected socket, or (for trying a door)
// a port that waits for one telnet caller. These lines have no modem, so they answer the door's
// escape and "ATH" as one would (modemcommands.h). See docs/serial.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial/linesetting.h"

namespace platform::serial {

class LineDevice;

// Opens what a line setting names (see linesetting.h): nullptr for none, or when the setting or
// what it names cannot serve; the reason then goes to the line notice. The line speaks UTF-8
// with the caller (MakeUtf8Line) for the option ",utf8", for TWCHARSET=utf8, or when a telnet
// caller agrees to it.
std::shared_ptr<LineDevice> OpenLine(const std::string& setting);

// Where messages about lines go: what a listening port waits on, why a setting cannot serve.
// The default writes them as lines on the local screen; nullptr puts the default back.
void SetLineNotice(std::function<void(const std::string&)> notice);
void LineNotice(const std::string& text);

// Records which descriptors the process was started with, before the platform opens any of its
// own, so that "fd:N" is taken only for a descriptor that was really inherited. Without the
// record (tests in-process) a descriptor is checked when the line opens.
void NoteInheritedDescriptors();

// TWCHARSET=utf8 (or utf-8) in the environment: every line speaks UTF-8 with its caller.
bool CharsetIsUtf8();

// True when the process was started with descriptor fd open on a socket (as RunMain noted;
// false when nothing was noted, as in tests in-process).
bool StartedWithSocket(int fd);

// The setting a COM port uses when none was given by SetLineSetting: TWCOMn from the environment;
// else, for a door (TakeSocketOnStandardIo), "stdio,telnet" when the process was started with a
// socket as its standard input (inetd, a systemd socket unit with Accept=yes, socat): the
// caller's connection; else "" for the host's serial device.
std::string UnsetLineSetting(int com);
// Whether a socket on standard input is the caller's line when no COM setting names one (a
// door's RunMain turns it on).
void TakeSocketOnStandardIo(bool on);
// The setting a COM port's line comes from now (SetLineSetting's, else UnsetLineSetting's).
std::string CurrentLineSetting(int com);
// True when that setting puts the caller on standard input or output ("stdio", "fd:0", "fd:1"):
// the local screen must then be another terminal.
bool LineOnStandardIo(int com);
// True when any COM port's line is on standard input or output.
bool CallerOnStandardIo();

// The kinds, for tests. problem receives the reason when the result is nullptr.
std::shared_ptr<LineDevice> OpenStdioLine(bool telnet, std::string* problem);
std::shared_ptr<LineDevice> OpenFdLine(int fd, bool telnet, std::string* problem);
std::shared_ptr<LineDevice> OpenListenLine(const LineChoice& choice, std::string* problem);

// The two ends of a connection as a stream line uses them.
struct StreamEnds {
  int in = -1, out = -1;
  bool owned = false;  // the line closes them when it is done (an accepted connection)
  std::string name;
};
// A line over a byte stream: paced at the port's rate, the modem's commands answered, telnet
// spoken when asked. Carrier is up until the input ends, the connection is reset or closed, the
// door hangs up, a SIGHUP comes in, or nothing could be written for the stall limit.
std::shared_ptr<LineDevice> MakeStreamLine(const StreamEnds& ends, bool telnet);

// How long a stream line may make no progress writing before it counts as a lost carrier
// (10 seconds; tests shorten it). Returns the previous limit.
int64_t SetLineStallLimitMs(int64_t ms);

}  // namespace platform::serial
