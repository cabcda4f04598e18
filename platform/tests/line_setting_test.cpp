// COM settings taken apart, and the modem commands that lines without a modem answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/serial/linesetting.h"
#include "platform/serial/modemcommands.h"

namespace platform::serial {
namespace {

using K = LineChoice::Kind;

TEST(LineSettingTest, FormsAndOptions) {
  struct Case {
    const char* setting;
    K kind;
    bool telnet;
    int fd;
    const char* address;
    int port;
    int wait;
  };
  // Fields a form does not use must still hold their defaults: fd is -1, since fd:0 names a real
  // descriptor, and the address is loopback. A listen line is telnet without being asked, while
  // stdio and fd need the option. The brackets in listen:[::1]:2323 keep the address's colons
  // apart from the port's, giving ::1 and 2323.
  const Case cases[] = {
      {"", K::kNone, false, -1, "127.0.0.1", 0, 0},
      {"NONE", K::kNone, false, -1, "127.0.0.1", 0, 0},
      {"/dev/ttyUSB0", K::kDevice, false, -1, "127.0.0.1", 0, 0},
      {"stdio", K::kStdio, false, -1, "127.0.0.1", 0, 0},
      {"STDIO,Telnet", K::kStdio, true, -1, "127.0.0.1", 0, 0},
      {"fd:5", K::kFd, false, 5, "127.0.0.1", 0, 0},
      {"fd:0,telnet", K::kFd, true, 0, "127.0.0.1", 0, 0},
      {"listen:2323", K::kListen, true, -1, "127.0.0.1", 2323, 0},
      {"listen:0.0.0.0:23,wait=60", K::kListen, true, -1, "0.0.0.0", 23, 60},
      {"listen:[::1]:2323,telnet", K::kListen, true, -1, "::1", 2323, 0},
  };
  for (const Case& c : cases) {
    const LineChoice s = ParseLineSetting(c.setting);
    EXPECT_EQ(s.kind, c.kind) << c.setting << ": " << s.error;
    EXPECT_EQ(s.telnet, c.telnet) << c.setting;
    EXPECT_EQ(s.fd, c.fd) << c.setting;
    EXPECT_EQ(s.address, c.address) << c.setting;
    EXPECT_EQ(s.port, c.port) << c.setting;
    EXPECT_EQ(s.waitSeconds, c.wait) << c.setting;
  }
  const LineChoice pty = ParseLineSetting("pty:/tmp/com2");
  EXPECT_EQ(pty.kind, K::kPty);
  EXPECT_EQ(pty.path, "/tmp/com2");
}

TEST(LineSettingTest, Utf8IsAnOptionOfEveryLine) {
  const struct {
    const char* setting;
    K kind;
    bool telnet;
    std::string path;
  } cases[] = {
      {"listen:2323,utf8", K::kListen, true, ""},
      {"stdio,telnet,utf8", K::kStdio, true, ""},
      {"fd:3,UTF8,telnet", K::kFd, true, ""},
      {"/dev/ttyUSB0,utf8", K::kDevice, false, "/dev/ttyUSB0"},
      {"pty:/tmp/com2,utf8", K::kPty, false, "/tmp/com2"},
  };
  // The option must not stay in the path: /dev/ttyUSB0,utf8 has to yield /dev/ttyUSB0. The fd:3
  // row mixes letter case and puts utf8 before telnet, and both must still be recognised.
  for (const auto& c : cases) {
    const LineChoice s = ParseLineSetting(c.setting);
    EXPECT_EQ(s.kind, c.kind) << c.setting << ": " << s.error;
    EXPECT_TRUE(s.utf8) << c.setting;
    EXPECT_EQ(s.telnet, c.telnet) << c.setting;
    EXPECT_EQ(s.path, c.path) << c.setting;
  }
  EXPECT_FALSE(ParseLineSetting("/dev/ttyUSB0").utf8);
  EXPECT_EQ(WithoutUtf8Option("/dev/ttyS1,utf8"), "/dev/ttyS1");
  // An empty setting or NONE is valid alone, but there is no line for an option to apply to, so
  // adding utf8 makes it bad.
  for (const char* bad : {",utf8", "none,utf8", "stdio,utf9"})
    EXPECT_EQ(ParseLineSetting(bad).kind, K::kBad) << bad;
}

TEST(LineSettingTest, BadSettingsSayWhy) {
  // Digits alone are not enough: 99999 is over the highest TCP port, 65535, and a wait of 0 is
  // refused, as is a wait on fd.
  const char* bad[] = {"fd:",     "fd:x",         "fd:-1",      "fd:12345678",      "stdio,fast",
                       "listen:", "listen:99999", "listen::23", "listen:23,wait=0", "fd:3,wait=5",
                       "stdiox",  "pty:"};
  for (const char* s : bad) {
    const LineChoice choice = ParseLineSetting(s);
    EXPECT_EQ(choice.kind, K::kBad) << s;
    EXPECT_NE(choice.error.find(s), std::string::npos) << s << ": " << choice.error;
  }
}

// What the door sends through the modem: caller's bytes, the modem's answers, hang-up.
struct ModemRun {
  std::string toCaller, answers;
  bool hungUp = false;
};

// Bytes go in one at a time, so the modem object has to remember a half-seen escape or command
// between calls. A hang-up stays recorded whatever later bytes do.
ModemRun Send(ModemCommands& m, const std::string& bytes) {
  ModemRun r;
  for (char c : bytes)
    if (m.Take(static_cast<uint8_t>(c), r.toCaller, r.answers) == ModemCommands::Action::kHangUp)
      r.hungUp = true;
  return r;
}

TEST(ModemCommandsTest, EscapeAndCommandsNeverReachTheCaller) {
  struct Case {
    const char* what;
    std::string door;
    std::string toCaller, answers;
    bool hungUp;
  };
  // Kept as a string of its own: in a single literal, \x01 followed by the A of ATH would be read
  // as one hex escape, \x01A.
  const std::string esc = "\x01\x01\x01";
  // The escape itself answers 0, so ATZ gives 00 and HELLO gives 04. ATH and ATO add no digit of
  // their own.
  const Case cases[] = {
      {"text passes", "Hello\r\n", "Hello\r\n", "", false},
      {"escape answered 0", "ab" + esc, "ab", "0", false},
      {"the door's hang-up", esc + "ATH\r", "", "0", true},
      {"ATH0 lower case", esc + "ath0\r\n", "", "0", true},
      {"other AT command", esc + "ATZ\r", "", "00", false},
      {"not a command", esc + "HELLO\r", "", "04", false},
      {"back online", esc + "ATO\rmore", "more", "0", false},
      {"one or two 0x01 are data", "\x01x\x01\x01y", "\x01x\x01\x01y", "", false},
      {"four 0x01: escape then the fourth is a command byte", "\x01\x01\x01\x01\r", "", "04",
       false},
      {"over-long command is an error", esc + "AT" + std::string(100, 'H') + "\r", "", "04", false},
  };
  // Each case needs a new modem, since some end in command mode and would swallow the next case's
  // text.
  for (const Case& c : cases) {
    ModemCommands m;
    const ModemRun r = Send(m, c.door);
    EXPECT_EQ(r.toCaller, c.toCaller) << c.what;
    EXPECT_EQ(r.answers, c.answers) << c.what;
    EXPECT_EQ(r.hungUp, c.hungUp) << c.what;
  }
}

}  // namespace
}  // namespace platform::serial
