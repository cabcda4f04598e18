// Lines of a real process as a BBS on Linux hands them over: the caller on standard input and
// output, or a connected socket inherited by number. The program is a small stand-in for a door
// (tests/tools/lineecho.cpp); it has no controlling terminal, so it runs without a local screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testsupport/farend.h"
#include "testsupport/fdread.h"

namespace {

const char* const kTool = TW_BINARY_DIR "/doorkit/lineecho";
// How long a wait for the real process may take: generous, the machine may be busy. Waits that
// end as soon as the awaited thing happens, so they cost nothing when all is well.
constexpr int64_t kPatienceMs = 20000;
constexpr std::chrono::milliseconds kPatience{kPatienceMs};

using namespace std::chrono_literals;
using testsupport::NowMs;

struct Child {
  pid_t pid = -1;
  // Waits for the exit code (-1 when it did not end in time; it is killed then).
  int Wait(int64_t limitMs) {
    const int64_t end = NowMs() + limitMs;
    int status = 0;
    while (NowMs() < end) {
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
};

// Starts the tool with TWCOM1=setting; in and out become its standard input and output, and
// each (from, to) pair of fds is inherited as descriptor `to`.
Child Start(const std::string& setting, int in, int out,
            std::vector<std::pair<int, int>> fds = {}) {
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    setsid();  // no controlling terminal: no local screen to find
    // Every source to a high number first, so that no target overwrites a source.
    std::vector<std::pair<int, int>> all = {{in, 0}, {out, 1}};
    for (auto pair : fds) all.push_back(pair);
    for (auto& [from, to] : all) from = fcntl(from, F_DUPFD_CLOEXEC, 200);
    for (auto [from, to] : all) dup2(from, to);
    setenv("TWCOM1", setting.c_str(), 1);
    for (const char* v : {"TWCOM2", "TWCOM3", "TWCOM4"}) setenv(v, "none", 1);
    execl(kTool, "lineecho", static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

void Put(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

class LineProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(access(kTool, X_OK), 0) << "lineecho is not built";
  }
  std::pair<int, int> Pair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    return {sv[0], sv[1]};
  }
};

TEST_F(LineProcessTest, StandardIoCarrierEndsWithInputOrSighupAndTheProgramEndsWithZero) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGHUP" : "end of input");
    auto [ours, theirs] = Pair();
    Child c = Start("stdio", theirs, theirs);
    close(theirs);
    EXPECT_EQ(testsupport::ReadBytes(ours, 7, kPatience), "ready\r\n");
    Put(ours, "abc");
    EXPECT_EQ(testsupport::ReadBytes(ours, 3, kPatience), "ABC");
    if (bySignal) {
      kill(c.pid, SIGHUP);
    } else {
      shutdown(ours, SHUT_WR);
    }
    EXPECT_EQ(c.Wait(kPatienceMs), 0);
    close(ours);
  }
}

TEST_F(LineProcessTest, HangUpOnPipesIsAnsweredAndNeverReachesTheCaller) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  Child c = Start("stdio", in[0], out[1]);
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(testsupport::ReadBytes(out[0], 7, kPatience), "ready\r\n");
  Put(in[1], "x!");
  EXPECT_EQ(c.Wait(kPatienceMs), 0);  // the modem answered and "ATH" dropped the carrier
  EXPECT_EQ(testsupport::ReadBytes(out[0], 100, 1000ms), "X");
  close(in[1]);
  close(out[0]);
}

TEST_F(LineProcessTest, InheritedTcpSocketWithTelnet) {
  const auto [bbsSide, caller] = testsupport::LoopbackPair();
  ASSERT_GE(bbsSide, 0);
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int screen[2];
  ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
  Child c = Start("fd:5,telnet", devnull, screen[1], {{bbsSide, 5}});
  close(bbsSide);
  close(screen[1]);
  const std::string greeting("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12);
  EXPECT_EQ(testsupport::ReadBytes(caller, greeting.size() + 7, kPatience), greeting + "ready\r\n");
  Put(caller, std::string("q\r\0", 3));
  EXPECT_EQ(testsupport::ReadBytes(caller, 3, kPatience),
            std::string("Q\r\0", 3));  // no binary agreed: CR NUL
  close(caller);
  EXPECT_EQ(c.Wait(kPatienceMs), 0);
  EXPECT_NE(testsupport::ReadBytes(screen[0], 1000, 500ms).find("port open"), std::string::npos);
  close(screen[0]);
  close(devnull);
}

TEST_F(LineProcessTest, DescriptorsThatWereNotHandedOverAreRefused) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  struct Case {
    std::string setting;
    std::vector<std::pair<int, int>> fds;
    const char* why;
  };
  const Case cases[] = {
      {"fd:7", {}, "descriptor 7 was not open"},
      {"fd:6", {{p[0], 6}}, "descriptor 6 is not a socket"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setting);
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int screen[2];
    ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
    Child c = Start(k.setting, devnull, screen[1], k.fds);
    close(screen[1]);
    EXPECT_EQ(c.Wait(kPatienceMs), 3);
    const std::string shown = testsupport::ReadBytes(screen[0], 4000, 500ms);
    EXPECT_NE(shown.find(k.why), std::string::npos) << shown;
    EXPECT_NE(shown.find("no port: 8"), std::string::npos) << shown;
    close(screen[0]);
    close(devnull);
  }
  close(p[0]);
  close(p[1]);
}

}  // namespace
