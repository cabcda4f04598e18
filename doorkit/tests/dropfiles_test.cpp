// DOOR32.SYS and DOOR.SYS read line by line, as the door's start-up feeds them.
#include "doorkit/dropfiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "platform/serial/machine.h"

namespace doorkit {
namespace {

// Lines are numbered from 1 and handed over one at a time, then FinishDropInfo is called once
// after the last. Both steps matter: for an empty file the loop does not run at all, and the
// result rests on the defaults and the finishing call.
DropInfo Read(DropFormat format, const std::string& text) {
  DropInfo info;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // getline removes only the LF, so the CR of a CR LF file is dropped here. That lets the tables
    // mix both kinds of line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ApplyDropLine(format, info, n, line);
  }
  FinishDropInfo(format, info);
  return info;
}

struct Want {
  bool local;
  uint8_t port;
  uint32_t baud;
  std::string name;
  int16_t security;
  bool ansi;
  int socket;
};

void Expect(const DropInfo& got, const Want& w, const std::string& what) {
  EXPECT_EQ(got.localMode, w.local) << what;
  // A local run uses no port, so the port in a local row is only a filler and is not compared.
  if (!w.local) {
    EXPECT_EQ(got.commPort, w.port) << what;
  }
  EXPECT_EQ(got.callerBaud, w.baud) << what;
  EXPECT_EQ(got.userName, w.name) << what;
  EXPECT_EQ(got.securityLevel, w.security) << what;
  EXPECT_EQ(got.callerAnsi, w.ansi) << what;
  EXPECT_EQ(got.socket, w.socket) << what;
}

TEST(DropFilesTest, Door32Lines) {
  struct Case {
    const char* what;
    std::string file;
    Want want;
  };
  const Case cases[] = {
      {"telnet caller",
       "2\r\n7\r\n38400\r\nMystic BBS\r\n12\r\n  Ann Smith  \r\nannie\r\n100\r\n55\r\n1\r\n3\r\n",
       {false, 1, 38400, "Ann Smith", 100, true, 7}},
      {"telnet with no rate gets the fastest",
       "2\n5\n0\nx\n1\nBob\nb\n20\n9\n0\n",
       {false, 1, 115200, "Bob", 20, false, 5}},
      {"local", "0\n0\n0\nx\n1\nSysop\ns\n255\n60\n1\n", {true, 0, 0, "Sysop", 255, true, -1}},
      {"serial names its port",
       "1\n2\n2400\nx\n1\nCal\nc\n30\n9\n4\n",
       {false, 2, 2400, "Cal", 30, true, -1}},
      {"serial handle of another system is COM1",
       "1\n1234\n9600\n",
       {false, 1, 9600, "", 0, false, -1}},
      {"unknown comm type runs locally", "7\n3\n", {true, 0, 0, "", 0, false, -1}},
      {"garbage lines",
       "x\n\n-5\n\n\n" + std::string(300, 'N') + "\n\nlots\nzz\n",
       {true, 0, 0, std::string(50, 'N'), 0, false, -1}},
      {"empty file", "", {true, 0, 0, "", 0, false, -1}},
  };
  for (const Case& c : cases) Expect(Read(DropFormat::kDoor32, c.file), c.want, c.what);
}

TEST(DropFilesTest, DoorSysLines) {
  // Lines 1, 2, 10, 15 and 20 are the ones used.
  auto file = [](const std::string& port, const std::string& rate, const std::string& name,
                 const std::string& sec, const std::string& gfx) {
    std::string s = port + "\r\n" + rate + "\r\n";
    for (int n = 3; n <= 9; ++n) s += "x\r\n";
    s += name + "\r\nTown\r\n1\r\n2\r\npw\r\n" + sec + "\r\n";
    for (int n = 16; n <= 19; ++n) s += "0\r\n";
    return s + gfx + "\r\n";
  };
  struct Case {
    const char* what;
    std::string file;
    Want want;
  };
  // The port may be in lower case and lack its colon. COM0 and text that names no port run
  // locally, but COM9 keeps its number, so that start-up can refuse it by name. A negative
  // security level becomes 0, and "gr" counts as ANSI just as "GR" does.
  const Case cases[] = {
      {"caller on COM2",
       file("COM2:", "19200", "Dan Dare", "50", "GR"),
       {false, 2, 19200, "Dan Dare", 50, true, -1}},
      {"no colon, lower case",
       file("com1", "2400", "Eve", "10", "NG"),
       {false, 1, 2400, "Eve", 10, false, -1}},
      {"COM0 is local",
       file("COM0:", "0", "Sysop", "255", "GR"),
       {true, 0, 0, "Sysop", 255, true, -1}},
      {"a port the door cannot have is kept for its message",
       file("COM9:", "2400", "F", "1", ""),
       {false, 9, 2400, "F", 1, false, -1}},
      {"not a port at all is local",
       file("modem", "abc", "G", "-3", "gr"),
       {true, 0, 0, "G", 0, true, -1}},
      {"short file", "COM1:\r\n", {false, 1, 0, "", 0, false, -1}},
  };
  for (const Case& c : cases) Expect(Read(DropFormat::kDoorSys, c.file), c.want, c.what);
}

// The two names lead to different line layouts, and the case of the letters must not matter.
TEST(DropFilesTest, FormatByName) {
  EXPECT_EQ(DropFormatOf("DOOR32.SYS"), DropFormat::kDoor32);
  EXPECT_EQ(DropFormatOf("door32.sys"), DropFormat::kDoor32);
  EXPECT_EQ(DropFormatOf("DOOR.SYS"), DropFormat::kDoorSys);
}

TEST(DropFilesTest, TelnetSocketBecomesComOneUnlessTheEnvironmentSaysOtherwise) {
  // The machine is reset before each check of LineSetting, so that a setting from an earlier step
  // cannot pass for the new one.
  platform::serial::ResetMachine(true);
  unsetenv("TWCOM1");
  DropInfo info = Read(DropFormat::kDoor32, "2\n9\n38400\n");
  EXPECT_EQ(UseDropLine(info), "fd:9,telnet");
  EXPECT_EQ(platform::serial::LineSetting(1), "fd:9,telnet");

  platform::serial::ResetMachine(true);
  // When TWCOM1 is set, UseDropLine returns an empty text and leaves the machine's line alone,
  // although info still holds socket 9.
  setenv("TWCOM1", "stdio", 1);
  EXPECT_EQ(UseDropLine(info), "");
  EXPECT_EQ(platform::serial::LineSetting(1), "");
  unsetenv("TWCOM1");

  // A telnet caller whose handle is missing or no number still gets no serial device: the
  // setting says why the line cannot serve.
  for (const char* bad : {"2\n\n38400\n", "2\n-4\n"}) {
    platform::serial::ResetMachine(true);
    info = Read(DropFormat::kDoor32, bad);
    EXPECT_EQ(UseDropLine(info), "fd:-1,telnet") << bad;
    EXPECT_EQ(platform::serial::LineSetting(1), "fd:-1,telnet") << bad;
  }

  // A local run with a stray handle and a serial caller both have no socket to attach. Only the
  // returned text is checked, as the machine is not reset between these cases.
  for (const char* local : {"0\n9\n", "1\n1\n2400\n"}) {
    info = Read(DropFormat::kDoor32, local);
    EXPECT_EQ(UseDropLine(info), "") << local;
  }
  // The last telnet setting would otherwise stay in the machine for the tests that run after this
  // one.
  platform::serial::ResetMachine(true);
}

}  // namespace
}  // namespace doorkit
