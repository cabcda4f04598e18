// The port driver over lines without a modem: a handed-over socket (with and without telnet),
// pipes as standard input and output, and a port that waits for a telnet caller. Time is the
// real clock; the far side is the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/serialport.h"
#include "platform/clock.h"
#include "platform/serial/lines.h"
#include "platform/serial/machine.h"
#include "platform/serial/telnet.h"
#include "testsupport/fdread.h"

namespace doorkit {
namespace {

using namespace std::chrono_literals;
using testsupport::NowMs;

// Each test plays the far side of port 1 through a socket, a pipe or a TCP connection, while
// DoorSend and DoorReceive play the program through the driver. The fixture resets the emulated
// machine, gives the other ports no line and gathers the notices the lines report. A test first
// sets or attaches the line and then calls OpenPort, which is where a line that cannot serve shows
// up. Waits run against a limit, so a lost byte or carrier ends in a failed expectation instead of
// a hang.
void WriteFar(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Polls GetChar and waits for an interrupt whenever nothing is there. At the limit it returns what
// has come so far, so a shortfall shows in the caller's comparison. It stops at n bytes and leaves
// later ones in the ring for the next call.
std::string DoorReceive(size_t n, int64_t limitMs) {
  std::string got;
  const int64_t end = NowMs() + limitMs;
  while (got.size() < n && NowMs() < end) {
    uint8_t b = 0;
    if (GetChar(1, b)) {
      got.push_back(static_cast<char>(b));
    } else {
      platform::serial::WaitForInterrupt(20);
    }
  }
  return got;
}

// A failed ASSERT leaves only this helper, not the test that called it. The cast keeps a char such
// as 0xFF at 255 rather than a negative number.
void DoorSend(const std::string& s) {
  for (char c : s) ASSERT_TRUE(PutChar(1, static_cast<uint8_t>(c)));
}

// Carrier is read once more after the loop, so a drop seen just as the time runs out still counts.
bool CarrierGoes(int64_t limitMs) {
  const int64_t end = NowMs() + limitMs;
  while (CarrierDetect(1) && NowMs() < end) platform::serial::WaitForInterrupt(20);
  return !CarrierDetect(1);
}

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Builds the string byte by byte, so zero bytes may stand anywhere in it; a plain literal turned
// into a string would end at the first one.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class SerialStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // a process ignores it under RunMain too
    platform::SetClock(nullptr);
    platform::serial::ResetMachine(true);
    for (int com = 2; com <= 4; ++com) platform::serial::SetLineSetting(com, "none");
    // The listening port is known only from the notice text. " port " is six characters long, so
    // at + 6 is the first digit, and stoi stops at the first character that is no digit. A promise
    // takes one value, so a test may cause this notice only once.
    platform::serial::SetLineNotice([this](const std::string& s) {
      std::lock_guard<std::mutex> lk(noticeMutex_);
      notices_.push_back(s);
      if (s.find("Waiting for a caller") != std::string::npos) {
        const size_t at = s.find(" port ");
        portPromise_.set_value(std::stoi(s.substr(at + 6)));
      }
    });
    InitPorts();
    // With flow control off the driver adds no XON or XOFF of its own to the bytes the far side
    // compares.
    SetReceiveFlowControl(1, {.xonXoff = false, .rts = false, .dtr = false});
    // A ring keeps one place free, so a size of 2 queues a single byte behind the transmitter,
    // while 4096 holds the 256-byte pattern with room to spare.
    SetBufferSizes(1, 4096, 2);
  }
  // The port is closed and the machine reset while the notice callback still stands. The callback
  // captures this, so it must be gone before the fixture is destroyed.
  void TearDown() override {
    InitPorts();
    platform::serial::ResetMachine(true);
    platform::serial::SetLineNotice(nullptr);
    for (int fd : fds_) close(fd);
    platform::SetClock(nullptr);
  }

  // A connected pair: the door's end (returned first) and the far end.
  std::pair<int, int> Pair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // The far end goes in last: a test that closes it itself takes it out again with pop_back.
    fds_.push_back(sv[0]);
    fds_.push_back(sv[1]);
    return {sv[0], sv[1]};
  }

  // Joins the notices in order of arrival, under the lock the callback takes, so a notice from
  // another thread cannot disturb the reading.
  std::string Notices() {
    std::lock_guard<std::mutex> lk(noticeMutex_);
    std::string all;
    for (const std::string& s : notices_) all += s + "\n";
    return all;
  }

  std::vector<int> fds_;
  std::mutex noticeMutex_;
  std::vector<std::string> notices_;
  // Hands the port number from the notice callback to the thread that plays the caller.
  std::promise<int> portPromise_;
};

TEST_F(SerialStreamTest, HandedOverSocketCarriesEveryByteUntouchedUntilClosed) {
  auto [door, far] = Pair();
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(door));
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N')) << int(PortError()) << Notices();
  EXPECT_TRUE(CarrierDetect(1));
  // All 256 values include XON, XOFF, zero and 0xFF, so any filtering or telnet escaping on this
  // plain line would show.
  const std::string all = AllBytes();
  DoorSend(all);
  EXPECT_TRUE(testsupport::ReadBytes(far, all.size(), 5000ms) == all);
  WriteFar(far, all);
  EXPECT_TRUE(DoorReceive(all.size(), 5000) == all);
  close(far);
  // Without this TearDown would close the same number again, which by then may belong to another
  // descriptor.
  fds_.pop_back();
  EXPECT_TRUE(CarrierGoes(3000));
  // What the door still sends after the loss goes nowhere, without a hang.
  DoorSend("after");
  ClosePort(1);
}

TEST_F(SerialStreamTest, TelnetNegotiatesOnceEscapesIacAndTakesEnterAsOneCr) {
  using namespace platform::serial::telnet;
  auto [door, far] = Pair();
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(door) + ",telnet");
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N')) << Notices();
  const std::string greeting =
      B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary, kIac, kDo, kBinary});
  EXPECT_EQ(testsupport::ReadBytes(far, greeting.size(), 3000ms), greeting);

  // The caller's client agrees, asks for something we do not do, and types.
  WriteFar(far, B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kDo, kBinary, kIac, kWill, kBinary,
                   kIac, kDo, 5}) +
                    "x" + B({kIac, kIac}) + "\r" + B({0}) + "y\r\n");
  // The input shrinks on its way: x stays, the doubled 0xFF becomes one, CR with a zero byte
  // becomes CR, and y stays. That makes four bytes; the CR LF after them gives the single CR read
  // next.
  EXPECT_EQ(DoorReceive(4, 3000), std::string("x\xFF\ry"));
  EXPECT_EQ(DoorReceive(1, 1000), "\r");
  // These are the first bytes since the greeting, so the four agreements drew no reply and only
  // the request for option 5 was refused.
  EXPECT_EQ(testsupport::ReadBytes(far, 3, 3000ms), B({kIac, kWont, 5}));

  // Binary is on both ways now: a 0xFF goes out doubled, CR alone.
  DoorSend("a\xFF\r\n");
  EXPECT_EQ(testsupport::ReadBytes(far, 5, 3000ms), B({'a', kIac, kIac, '\r', '\n'}));
  ClosePort(1);
}

TEST_F(SerialStreamTest, TheDoorsHangUpIsAnsweredAndEndsTheConnection) {
  auto [door, far] = Pair();
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(door));
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));
  DoorSend("bye\r\n");
  EXPECT_EQ(testsupport::ReadBytes(far, 5, 3000ms), "bye\r\n");
  // Typed by the caller while the modem is in command mode: not passed on.
  DoorSend("\x01\x01\x01");
  // The three 0x01 bytes switch to command mode, and the answer is the single character 0.
  EXPECT_EQ(DoorReceive(1, 2000), "0");
  WriteFar(far, "typed");
  DoorSend("ATZ\r");
  // Had the caller's text been passed on, the first byte here would be t. ATZ is answered and, as
  // the next check shows, keeps the carrier; ATH is what drops it.
  EXPECT_EQ(DoorReceive(1, 2000), "0");
  EXPECT_TRUE(CarrierDetect(1));
  DoorSend("ATH\r");
  EXPECT_TRUE(CarrierGoes(2000));
  bool eof = false;
  // Asking for far more than can come makes the read run to the end of the stream, so an empty
  // result proves that nothing followed "bye".
  EXPECT_EQ(testsupport::ReadBytes(far, 100, 2000ms, &eof),
            "");  // neither escape nor command reached the caller
  EXPECT_TRUE(eof);
  ClosePort(1);
}

TEST_F(SerialStreamTest, PipesAsStandardInputAndOutputDropCarrierAtEitherEnd) {
  // Each round breaks one direction only: first the door's input reaches its end, then its output
  // loses the reader. Either must drop the carrier.
  for (const bool closeInput : {true, false}) {
    SCOPED_TRACE(closeInput ? "input ends" : "output's reader goes");
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    platform::serial::StreamEnds ends;
    ends.in = in[0];
    ends.out = out[1];
    ends.name = "pipes";
    platform::serial::AttachLine(1, platform::serial::MakeStreamLine(ends, false));
    ASSERT_TRUE(OpenPort(1, 38400, 8, 1, 'N'));
    DoorSend("Guess a number\r\n");
    EXPECT_EQ(testsupport::ReadBytes(out[0], 16, 3000ms), "Guess a number\r\n");
    WriteFar(in[1], "42\r");
    EXPECT_EQ(DoorReceive(3, 3000), "42\r");
    EXPECT_TRUE(CarrierDetect(1));
    if (closeInput) {
      close(in[1]);
      // The -1 keeps the clean-up loop from closing this end twice.
      in[1] = -1;
    } else {
      close(out[0]);
      out[0] = -1;
      DoorSend("more");  // the write that finds nobody reading
    }
    EXPECT_TRUE(CarrierGoes(3000));
    ClosePort(1);
    platform::serial::AttachLine(1, nullptr);
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
  }
}

TEST_F(SerialStreamTest, SettingsThatCannotServeLeaveNoUartAndSayWhy) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  fds_.push_back(p[0]);
  fds_.push_back(p[1]);
  // Duplicating and closing yields a number that is not open, as long as nothing opens a
  // descriptor before it is used; its case therefore comes first.
  const int closedFd = dup(p[0]);
  close(closedFd);
  struct Case {
    std::string setting;
    const char* why;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(closedFd), "was not open"},
      {"fd:" + std::to_string(p[0]), "is not a socket"},
      {"fd:7,fast", "unknown option"},
      {"listen:300.1.1.1:23", "no such address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    InitPorts();
    platform::serial::SetLineSetting(1, c.setting);
    EXPECT_FALSE(OpenPort(1, 2400, 8, 1, 'N'));
    EXPECT_EQ(PortError(), kNoUart);
    // Notices pile up over the cases, so each expected text has to differ from the others to prove
    // its own case.
    EXPECT_NE(Notices().find(c.why), std::string::npos) << Notices();
  }
}

// A TCP client on the loopback address: connects to the port the notice gave.
int Connect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The -1 is also how the test sees that a second caller was turned away.
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

class SerialListenTest : public SerialStreamTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SerialListenTest, PortWaitsForOneCallerAndCarrierGoesWithTheConnection) {
  const bool reset = GetParam();
  std::future<int> portFuture = portPromise_.get_future();
  std::promise<void> goAway;
  std::string farGot;
  bool secondRefused = false;
  // OpenPort waits for a caller, so the caller needs its own thread, started beforehand. It blocks
  // on the future until the notice names the port.
  std::thread caller([&] {
    const int port = portFuture.get();
    const int s = Connect(port);
    if (s < 0) return;
    // Twelve bytes of greeting and two of "ok" make 14. Once they are here the door has surely
    // taken this call, so the second attempt below really comes second.
    farGot = testsupport::ReadBytes(s, 14, 3000ms);  // the greeting, then the door's first words
    const std::string hello = "hi\r" + B({0});
    [[maybe_unused]] ssize_t w = write(s, hello.data(), hello.size());
    // Nobody else gets through while the door has its caller.
    const int second = Connect(port);
    secondRefused = second < 0;
    if (second >= 0) close(second);
    // Keeps the connection up until the door has read "hi"; an earlier reset could discard it.
    goAway.get_future().wait();
    if (reset) {
      linger l{1, 0};  // closing with linger 0 resets the connection
      setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(s);
  });
  // Port 0 lets the system choose a free port.
  platform::serial::SetLineSetting(1, "listen:127.0.0.1:0");
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N')) << Notices();
  EXPECT_TRUE(CarrierDetect(1));
  DoorSend("ok");
  EXPECT_EQ(DoorReceive(3, 3000), "hi\r") << Notices();
  goAway.set_value();
  // After the join farGot and secondRefused can be read without a lock.
  caller.join();
  EXPECT_EQ(farGot.size(), 14u);
  EXPECT_EQ(farGot.substr(12), "ok");
  EXPECT_TRUE(secondRefused);
  // A reset shows at the next read or write; the door writes as it does at every character.
  const int64_t until = NowMs() + 3000;
  while (CarrierDetect(1) && NowMs() < until) {
    PutChar(1, '.');
    platform::serial::WaitForInterrupt(20);
  }
  EXPECT_FALSE(CarrierDetect(1));
  EXPECT_NE(Notices().find("Caller connected from 127.0.0.1"), std::string::npos) << Notices();
  ClosePort(1);
}

INSTANTIATE_TEST_SUITE_P(CloseOrReset, SerialListenTest, ::testing::Values(false, true));

TEST_F(SerialStreamTest, ListenLimitEndsTheWaitAsAPortThatDoesNotRespond) {
  platform::TestClock clock;
  platform::SetClock(&clock);
  platform::serial::SetLineSetting(1, "listen:127.0.0.1:0,wait=30");
  const int64_t t0 = clock.MonotonicMs();
  EXPECT_FALSE(OpenPort(1, 115200, 8, 1, 'N'));
  EXPECT_EQ(PortError(), kNoUart);
  // The wait is given in seconds: 30 becomes 30000 ms, measured on the test clock.
  EXPECT_GE(clock.MonotonicMs() - t0, 30000);
  EXPECT_NE(Notices().find("no caller on 127.0.0.1 port"), std::string::npos) << Notices();
}

}  // namespace
}  // namespace doorkit
