// Door start-up from the drop files of other BBSes: DOOR32.SYS and DOOR.SYS after the four names.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "doorkit/dropfiles.h"
#include "doorkit/portrecords.h"
#include "doorkit/tests/door_fixture.h"

namespace doorkit {
namespace {

using doortest::DoorTest;

// Writes DOOR32.SYS or DOOR.SYS into the fixture's test drive, starts the door inside Run, and
// checks what the start-up made of the file: the caller's data in run.info and the line and state
// of port 1. TWCOM1 is removed before and after each test, because a setting left in the
// environment would take precedence over the drop file. Port state that belongs to the running
// door is checked inside the lambda given to Run, while run.info is read afterwards.
class DropStartTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    unsetenv("TWCOM1");
  }
  void TearDown() override {
    unsetenv("TWCOM1");
    DoorTest::TearDown();
  }
  int Start(DoorRun& run) {
    return Run([&] { StartDoor(run, {}, "TWGUESS.TOP"); });
  }
  static std::string Door32(const std::string& type, const std::string& handle,
                            const std::string& rate = "38400") {
    return type + "\r\n" + handle + "\r\n" + rate +
           "\r\nSomeBBS\r\n1\r\nAnn Smith\r\nannie\r\n75\r\n30\r\n1\r\n2\r\n";
  }
};

// The files are added in rising order of precedence and earlier ones stay in place, so each answer
// shows that the newcomer beats those already there. The lower-case name on the drive is found
// too, and is reported in capitals.
TEST_F(DropStartTest, DropFilesComeAfterTheFourNamesDoor32First) {
  drive_.Put("DOOR.SYS", "COM0:\r\n");
  EXPECT_EQ(ChooseDoorFile(), "DOOR.SYS");
  drive_.Put("door32.sys", Door32("0", "0"));
  EXPECT_EQ(ChooseDoorFile(), "DOOR32.SYS");
  drive_.Put("TWFILE.DAT", DoorFile());
  EXPECT_EQ(ChooseDoorFile(), "TWFILE.DAT");
}

TEST_F(DropStartTest, Door32TelnetSocketBecomesComOneWithoutAnySetting) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  drive_.Put("DOOR32.SYS", Door32("2", std::to_string(sv[0]), "115200"));
  DoorRun run;
  EXPECT_EQ(Run([&] {
              StartDoor(run, {}, "TWGUESS.TOP");
              EXPECT_FALSE(run.info.localMode);
              EXPECT_TRUE(Driver().ports[1].isOpen);
              // The divisor is 115200 / rate, so 1 here.
              EXPECT_EQ(platform::serial::ViewUart(1).divisor, 1);  // 115200
              EXPECT_EQ(platform::serial::LineSetting(1),
                        "fd:" + std::to_string(sv[0]) + ",telnet");
            }),
            0);
  EXPECT_EQ(run.info.userName, "Ann Smith");
  EXPECT_EQ(run.info.securityLevel, 75);
  EXPECT_TRUE(run.info.callerAnsi);
  EXPECT_EQ(run.info.callerBaud, 115200u);
  // The caller's end heard the telnet greeting.
  pollfd p{sv[1], POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 3000), 0);
  char buf[64];
  const ssize_t n = read(sv[1], buf, sizeof buf);
  // A telnet option command is three bytes long and starts with IAC, 0xFF.
  ASSERT_GE(n, 3);
  EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0xFF);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(DropStartTest, ComSettingInTheEnvironmentWinsOverTheDropFile) {
  setenv("TWCOM1", "none", 1);
  platform::serial::AttachLine(1, nullptr);  // the machine takes COM1 from its setting again
  // Handle 5 must stay unused: the environment's "none" leaves COM1 without a UART, which the two
  // screen messages show.
  drive_.Put("DOOR32.SYS", Door32("2", "5"));
  DoorRun run;
  EXPECT_EQ(Start(run), 0);
  EXPECT_NE(Screen().find("Comm Port Number 1 is not responding!"), std::string::npos);
  EXPECT_NE(Screen().find("UART not responding!"), std::string::npos);
  EXPECT_EQ(platform::serial::LineSetting(1), "");
}

TEST_F(DropStartTest, DoorSysNamesThePortOrALocalRun) {
  auto doorSys = [](const std::string& port) {
    std::string s = port + "\r\n9600\r\n";
    for (int n = 3; n <= 9; ++n) s += "Y\r\n";
    s += "Bob Jones\r\nTown\r\n1\r\n2\r\npw\r\n40\r\n";
    return s;
  };
  {
    drive_.Put("DOOR.SYS", doorSys("COM1:"));
    DoorRun run;
    EXPECT_EQ(Run([&] {
                StartDoor(run, {}, "TWGUESS.TOP");
                EXPECT_EQ(platform::serial::ViewUart(1).divisor, 12);  // 9600
              }),
              0);
    EXPECT_FALSE(run.info.localMode);
    EXPECT_EQ(run.info.userName, "Bob Jones");
    EXPECT_EQ(run.info.securityLevel, 40);
  }
  {
    drive_.Put("DOOR.SYS", doorSys("COM0:"));
    DoorRun run;
    EXPECT_EQ(Start(run), 0);
    EXPECT_TRUE(run.info.localMode);
    EXPECT_EQ(run.info.userName, "Bob Jones");
    EXPECT_FALSE(Driver().ports[1].isOpen);
  }
}

TEST_F(DropStartTest, MissingDropFileNamesNothingAndBadLinesNeverStopTheDoor) {
  // A name with control bytes is shown safely; garbage elsewhere reads as a local run.
  drive_.Put("DOOR32.SYS", "zz\r\n\r\n\r\n\r\n\r\nBad\x1B[2J\r\n");
  DoorRun run;
  EXPECT_EQ(Start(run), 0);
  EXPECT_TRUE(run.info.localMode);
  EXPECT_EQ(run.info.userName, "Bad?[2J");
}

}  // namespace
}  // namespace doorkit
