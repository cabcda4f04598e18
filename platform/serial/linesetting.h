// A COM port's line setting (TWCOM1..TWCOM4) taken apart. See docs/serial.md for the forms:
//   none | PATH | pty:LINK | stdio[,telnet] | fd:N[,telnet] | listen:[ADDR:]PORT[,wait=SECONDS]
// and the option ",utf8" after any of them but none (the caller's terminal speaks UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace platform::serial {

struct LineChoice {
  enum class Kind { kNone, kDevice, kPty, kStdio, kFd, kListen, kBad };
  Kind kind = Kind::kNone;
  std::string path;                   // kDevice: the terminal device; kPty: the link
  int fd = -1;                        // kFd
  std::string address = "127.0.0.1";  // kListen: loopback unless named
  uint16_t port = 0;                  // kListen; 0 lets the system choose
  int waitSeconds = 0;                // kListen: 0 waits for a caller without limit
  bool telnet = false;                // always on for kListen
  bool utf8 = false;                  // the caller's text is UTF-8, the door's code page 437
  std::string error;                  // kBad: what is wrong, for the sysop
};

LineChoice ParseLineSetting(const std::string& setting);
// The setting without a last ",utf8" (what names the device itself).
std::string WithoutUtf8Option(const std::string& setting);

}  // namespace platform::serial
