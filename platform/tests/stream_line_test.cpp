// A stream line on its own: a caller that never reads, and a flood of garbage from the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"

namespace platform::serial {
namespace {

struct PairFixture : ::testing::Test {
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0); }
  void TearDown() override {
    for (int fd : sv)
      if (fd >= 0) close(fd);
  }
  std::shared_ptr<LineDevice> Line(bool telnet) {
    StreamEnds ends;
    ends.in = ends.out = sv[0];
    ends.name = "pair";
    return MakeStreamLine(ends, telnet);
  }
  int sv[2] = {-1, -1};
};

using StreamLineTest = PairFixture;

TEST_F(StreamLineTest, CallerThatNeverReadsIsALostCarrierAfterTheStallLimit) {
  const int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // A limit no busy machine outlasts while the pipe fills, then one the wait below outlasts.
  const int64_t before = SetLineStallLimitMs(600'000);
  auto line = Line(false);
  const std::string block(1024, 'x');
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  // Fill everything until the line takes no more.
  int taken = 1;
  for (int i = 0; i < 10000 && taken > 0; ++i) taken = line->WriteSome(p, 1024);
  ASSERT_EQ(taken, 0);
  EXPECT_TRUE(line->Inputs().dcd);  // a full pipe alone is no loss yet
  SetLineStallLimitMs(20);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(line->Inputs().dcd);
  EXPECT_EQ(line->Fd(), -1);
  EXPECT_EQ(line->WriteSome(p, 1024), 1024);  // gone: taken and dropped, never blocking
  SetLineStallLimitMs(before);
}

TEST_F(StreamLineTest, ProgressWhileTheCallerReadsSlowlyIsNoLoss) {
  const int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // The pauses add up to far more than the limit, and every other one outlasts it on its own.
  const int64_t before = SetLineStallLimitMs(150);
  auto line = Line(false);
  const std::string block(512, 'y');
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  char sink[65536];
  // The caller reads a while after the pipe filled; the line is looked at after that read (on a
  // busy machine perhaps long after it) and must find the caller there.
  for (int round = 0; round < 10; ++round) {
    while (line->WriteSome(p, 512) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 100 : 200));
    ASSERT_GT(recv(sv[1], sink, sizeof sink, MSG_DONTWAIT), 0);
    ASSERT_TRUE(line->Inputs().dcd) << "round " << round;  // a lost line takes everything
  }
  SetLineStallLimitMs(before);
}

TEST_F(StreamLineTest, MegabyteOfGarbageFromTheCallerIsReadThroughToTheEnd) {
  auto line = Line(true);
  std::thread flood([fd = sv[1]] {
    std::mt19937 rng(99);
    std::string chunk(65536, '\0');
    for (int i = 0; i < 16; ++i) {
      for (char& c : chunk) c = static_cast<char>(rng() & 0xFF);
      size_t done = 0;
      while (done < chunk.size()) {
        const ssize_t w = write(fd, chunk.data() + done, chunk.size() - done);
        if (w <= 0) return;
        done += static_cast<size_t>(w);
      }
    }
    shutdown(fd, SHUT_WR);
  });
  size_t data = 0;
  uint8_t buf[256];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line->Inputs().dcd && std::chrono::steady_clock::now() < end) {
    pollfd pf{line->Fd(), POLLIN, 0};
    if (line->Fd() >= 0) poll(&pf, 1, 50);
    data += static_cast<size_t>(line->Read(buf, sizeof buf));
    // Our answers to the garbage's requests pile up unread on the far side: the far side is
    // flooding, not reading; the line must not stall on them.
  }
  flood.join();
  EXPECT_FALSE(line->Inputs().dcd);  // the end of the input is the end of the carrier
  EXPECT_GT(data, 1u << 19);
  EXPECT_LE(data, 1u << 20);
}

TEST(StreamLineTerminalTest, TerminalOnStandardIoIsRawForTheLineAndPutBackAfter) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Standard input and output as a BBS gives them on a terminal: two descriptors, one device.
  const int in = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int out = dup(in);
  ASSERT_GE(out, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(in, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    StreamEnds ends;
    ends.in = in;
    ends.out = out;
    ends.name = "tty";
    auto line = MakeStreamLine(ends, false);
    termios during{};
    ASSERT_EQ(tcgetattr(in, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(fcntl(in, F_GETFL) & O_NONBLOCK, 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(in, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(fcntl(in, F_GETFL) & O_NONBLOCK, 0);
  close(in);
  close(out);
  close(master);
}

}  // namespace
}  // namespace platform::serial
