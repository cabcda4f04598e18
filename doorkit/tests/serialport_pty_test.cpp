// The port driver end to end through a real pseudo-terminal: the test holds the pair's master
// side, the emulated COM1 the other side, and time is the real clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "doorkit/portrecords.h"
#include "doorkit/serialport.h"
#include "platform/clock.h"
#include "platform/serial/machine.h"
#include "testsupport/fdread.h"

namespace doorkit {
namespace {

using testsupport::NowMs;

class SerialPtyTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    platform::SetClock(nullptr);
    platform::serial::ResetMachine(true);
    for (int com = 2; com <= 4; ++com) platform::serial::SetLineSetting(com, "none");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    platform::serial::SetLineSetting(1, ptsname(master_));
    InitPorts();
    SetReceiveFlowControl(1, {.xonXoff = false, .rts = false, .dtr = false});
    SetBufferSizes(1, 4096, 2);
  }
  void TearDown() override {
    InitPorts();
    if (master_ >= 0) close(master_);
    platform::serial::ResetMachine(true);
  }

  // Reads from the master side until n bytes came or the time is up.
  std::string ReadMaster(size_t n, int64_t limitMs) {
    return testsupport::ReadBytes(master_, n, std::chrono::milliseconds(limitMs), nullptr,
                                  /*endIsFinal=*/false);
  }

  int master_ = -1;
};

std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 1) & 0xFF));
  return s;
}

TEST_P(SerialPtyTest, BytesCrossThePairInOrder) {
  const int32_t rate = GetParam();
  ASSERT_TRUE(OpenPort(1, rate, 8, 1, 'N')) << int(PortError());
  EXPECT_TRUE(CarrierDetect(1));

  // The line rate bounds the time: 10 bits a byte.
  const size_t n = rate >= 115200 ? 6000 : 96;
  const std::string out = Pattern(n);
  const int64_t t0 = NowMs();
  for (char ch : out) ASSERT_TRUE(PutChar(1, static_cast<uint8_t>(ch)));
  const std::string got = ReadMaster(n, 10000);
  const int64_t elapsed = NowMs() - t0;
  EXPECT_EQ(got.size(), out.size());
  EXPECT_TRUE(got == out);
  // No faster than the line: the last byte starts (n - 1) bytes after the first, and the line
  // may run up to 8 ms ahead of real time.
  const int64_t lineMs = static_cast<int64_t>(n - 1) * 10 * 1000 / rate;
  EXPECT_GE(elapsed, lineMs - 10);

  const std::string in = Pattern(n / 2 + 5).substr(3);
  ASSERT_EQ(write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  std::string received;
  const int64_t end = NowMs() + 10000;
  while (received.size() < in.size() && NowMs() < end) {
    uint8_t b = 0;
    if (GetChar(1, b)) {
      received.push_back(static_cast<char>(b));
    } else {
      platform::serial::WaitForInterrupt(20);
    }
  }
  EXPECT_EQ(received.size(), in.size());
  EXPECT_TRUE(received == in);
  ClosePort(1);
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialPtyTest, ::testing::Values(2400, 115200));

using SerialPtyCarrierTest = SerialPtyTest;

TEST_F(SerialPtyCarrierTest, BytesArriveWhileTheProgramSleeps) {
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));
  const std::string in = Pattern(300);
  ASSERT_EQ(write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  // No driver call and no port access meanwhile: the hardware thread takes the interrupts.
  const int64_t end = NowMs() + 5000;
  while (ReceiveCount(1) < in.size() && NowMs() < end) platform::Delay(50);
  EXPECT_EQ(ReceiveCount(1), in.size());
  std::string got;
  uint8_t b = 0;
  while (GetChar(1, b)) got.push_back(static_cast<char>(b));
  EXPECT_TRUE(got == in);
}

TEST_F(SerialPtyCarrierTest, LineFormatReachesTheTerminal) {
  // A pseudo-terminal keeps rate and stop bits (it forces 8 data bits and no parity itself).
  struct Case {
    int32_t rate;
    uint16_t word, stop;
    char parity;
    speed_t speed;
  };
  const Case cases[] = {
      {2400, 7, 2, 'E', B2400},
      {115200, 8, 1, 'N', B115200},
      {300, 5, 1, 'O', B300},
      {16457, 6, 2, '0', B9600},  // divisor 7: the nearest standard rate below
  };
  const int side = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(side, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.word << c.parity << c.stop);
    ASSERT_TRUE(OpenPort(1, c.rate, c.word, c.stop, c.parity));
    termios t{};
    ASSERT_EQ(tcgetattr(side, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == 2);
    EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), 0u);  // ending the program never drops DTR
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
  close(side);
}

TEST_F(SerialPtyCarrierTest, ClosingTheOtherSideDropsTheCarrier) {
  ASSERT_TRUE(OpenPort(1, 19200, 8, 1, 'N'));
  ASSERT_TRUE(CarrierDetect(1));
  close(master_);
  master_ = -1;
  const int64_t end = NowMs() + 3000;
  while (CarrierDetect(1) && NowMs() < end) platform::serial::WaitForInterrupt(10);
  EXPECT_FALSE(CarrierDetect(1));
  // The lost line takes what is still sent without hanging the program.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(PutChar(1, 'x'));
  ClosePort(1);
  EXPECT_FALSE(Driver().ports[1].isOpen);
}

TEST_F(SerialPtyCarrierTest, DevicesThatCannotServeReadAsNoUart) {
  char dir[] = "/tmp/twserialXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string plain = std::string(dir) + "/plain";
  const int fd = open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const std::string& setting :
       {std::string(dir) + "/missing", plain, std::string("none"), std::string("pty:") + plain}) {
    SCOPED_TRACE(setting);
    InitPorts();
    platform::serial::SetLineSetting(1, setting);
    EXPECT_EQ(platform::serial::PortIn(0x3FA), 0xFF);
    EXPECT_FALSE(OpenPort(1, 2400, 8, 1, 'N'));
    EXPECT_EQ(PortError(), kNoUart);
  }
  // "pty:" never replaced the plain file.
  struct stat st {};
  EXPECT_EQ(lstat(plain.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink(plain.c_str());
  rmdir(dir);
}

TEST_F(SerialPtyCarrierTest, NewPseudoTerminalHasCarrierWhileItsLinkIsOpen) {
  char dir[] = "/tmp/twserialXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/com1";
  platform::serial::SetLineSetting(1, "pty:" + link);
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N')) << int(PortError());
  auto waitCarrier = [](bool want) {
    const int64_t end = NowMs() + 3000;
    while (CarrierDetect(1) != want && NowMs() < end) platform::serial::WaitForInterrupt(10);
    return CarrierDetect(1);
  };
  EXPECT_FALSE(waitCarrier(false));
  const int other = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_TRUE(waitCarrier(true));
  close(other);
  EXPECT_FALSE(waitCarrier(false));
  ClosePort(1);
  platform::serial::ResetMachine(true);  // lets the device go, which takes its link away
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0);
  rmdir(dir);
}

}  // namespace
}  // namespace doorkit
