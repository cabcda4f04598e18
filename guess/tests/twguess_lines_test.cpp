// twguess over the lines a BBS on Linux hands a door: standard I/O through a socketpair, a TCP
// socket named by DOOR32.SYS (no COM setting), and a listening port driven by Debian's telnet
// client under expect. The door runs as a real process without a controlling terminal, so
// without a local screen. Real time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "guess/tests/doorprocess.h"
#include "guess/tests/gamecaller.h"
#include "testsupport/farend.h"
#include "testsupport/scratchdrive.h"
#include "testsupport/tmuxpane.h"

namespace {

using namespace std::string_literals;
using guess::Door;
using guess::FreePort;
using guess::kDoor;
using guess::kPatience;
using Clock = std::chrono::steady_clock;

// The caller answers as a person would, a moment after the prompt shows.
testsupport::FarEnd::Options AsAPerson() {
  return {.answerDelay = std::chrono::milliseconds(200)};
}

class TwguessLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(access(kDoor.c_str(), X_OK), 0) << kDoor;
    ASSERT_TRUE(drive_.ok());
    devnull_ = open("/dev/null", O_RDWR | O_CLOEXEC);
  }
  void TearDown() override { close(devnull_); }
  testsupport::ScratchDrive drive_;
  int devnull_ = -1;
};

TEST_F(TwguessLinesTest, StandardIoThroughASocketpairPlaysAWholeGame) {
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Door door(drive_.dir(), {"TWCOM1=stdio"}, sv[1], sv[1]);
  close(sv[1]);
  testsupport::FarEnd far(sv[0], AsAPerson());
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  far.Type("\r");
  const int tries = guess::PlayByHalving(far, "\r");
  ASSERT_GT(tries, 0) << far.seen();
  ASSERT_TRUE(far.Expect("Another? [y/n] "));
  far.Type("n");
  ASSERT_TRUE(far.Expect("CONGRATULATIONS... You have entered the TOP TEN WINNERS!"));
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue "));
  far.Type("\r");
  ASSERT_TRUE(far.Expect("Returning to TARNWICK, please stand by...\r\n"));
  EXPECT_EQ(door.ExitCode(), 0);
  EXPECT_NE(drive_.Get("TWGUESS.TOP").find("JANE DOE"), std::string::npos);
}

TEST_F(TwguessLinesTest, SighupOnStandardIoIsALostCarrierAndEndsTheDoorWithZero) {
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Door door(drive_.dir(), {"TWCOM1=stdio"}, sv[1], sv[1]);
  close(sv[1]);
  testsupport::FarEnd far(sv[0], AsAPerson());
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  door.Signal(SIGHUP);  // the BBS saw the caller hang up
  EXPECT_EQ(door.ExitCode(), 0);
}

TEST_F(TwguessLinesTest, Door32SocketSpeaksTelnetAndACallerHangingUpEndsTheDoorWithZero) {
  auto [doorEnd, callerEnd] = testsupport::LoopbackPair();
  ASSERT_GE(doorEnd, 0);
  std::string door32 = "2\r\n5\r\n115200\r\nSomeBBS\r\n7\r\nAnn Smith\r\nannie\r\n60\r\n";
  door32 += "30\r\n1\r\n1\r\n";
  drive_.Put("DOOR32.SYS", door32);
  // A 0xFF in the list goes out doubled.
  const std::string top = " 12 Tries.............RENE\xFF BRUN\r\n";
  drive_.Put("TWGUESS.TOP", top);
  Door door(drive_.dir(), {}, devnull_, devnull_, {{doorEnd, 5}});
  close(doorEnd);
  testsupport::FarEnd far(callerEnd, AsAPerson());
  // The door's side opens the negotiation; the client agrees and offers its window size.
  ASSERT_TRUE(far.Expect("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB")) << far.seen();
  far.Type(
      "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"
      "\xFF\xFD\x00\xFF\xFB\x00"s);
  // The list may go out before the door has taken the client's agreement to binary mode: its
  // line end is CR LF all the same.
  ASSERT_TRUE(far.Expect("RENE\xFF\xFF BRUN\r\n")) << far.seen();
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  far.Type("\r\0"s);  // Enter as telnet clients send it
  ASSERT_TRUE(far.Expect("Enter guess: ")) << far.seen();
  far.Type(
      "\xFF\xFF"
      "5\xFF\xF1"
      "00\r\0"s);  // a data 0xFF (not a key the game takes) first, a NOP inside the number
  EXPECT_EQ(far.ExpectOneOf({"Too low!", "Too high!", "You guessed it in "}) >= 0, true)
      << far.seen();
  EXPECT_NE(far.seen().find("500\r\n"), std::string::npos) << far.seen();  // echoed once
  // The door's text never carries a stray NUL or a doubled CR for the one Enter.
  EXPECT_EQ(far.seen().find("\r\r"), std::string::npos);
  far.Hang();
  EXPECT_EQ(door.ExitCode(), 0);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), top);  // nothing entered
}

// A client that refuses binary mode: the door's own line ends stay CR LF, and every CR that is
// not followed by LF is followed by NUL, however the door's writes fall.
TEST_F(TwguessLinesTest, AClientRefusingBinaryGetsCrLfAndCrNulOnlyForALoneCr) {
  auto [doorEnd, callerEnd] = testsupport::LoopbackPair();
  ASSERT_GE(doorEnd, 0);
  drive_.Put("DOOR32.SYS", "2\r\n5\r\n115200\r\nSomeBBS\r\n7\r\nAnn Smith\r\nannie\r\n60\r\n");
  Door door(drive_.dir(), {}, devnull_, devnull_, {{doorEnd, 5}});
  close(doorEnd);
  testsupport::FarEnd far(callerEnd, AsAPerson());
  ASSERT_TRUE(far.Expect("\xFF\xFD\x00")) << far.seen();  // the door's DO BINARY, last
  far.Type("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFE\x00\xFF\xFC\x00"s);
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  far.Type("\r\0"s);
  ASSERT_GT(guess::PlayByHalving(far, "\r\0"s), 0) << far.seen();
  ASSERT_TRUE(far.Expect("Another? [y/n] "));
  far.Type("n");
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue "));
  far.Type("\r\0"s);
  EXPECT_EQ(door.ExitCode(), 0);
  ASSERT_TRUE(far.Ended());  // all the door sent
  const std::string& seen = far.seen();
  EXPECT_EQ(seen.find("\r\0\n"s), std::string::npos) << seen;
  size_t lineEnds = 0;
  for (size_t i = seen.find('\r'); i != std::string::npos; i = seen.find('\r', i + 1)) {
    ASSERT_LT(i + 1, seen.size());
    EXPECT_TRUE(seen[i + 1] == '\n' || seen[i + 1] == '\0') << "at " << i;
    lineEnds += seen[i + 1] == '\n';
  }
  EXPECT_GT(lineEnds, 20u);
}

bool HaveTelnetAndExpect() {
  return std::system("command -v telnet >/dev/null 2>&1 && command -v expect >/dev/null 2>&1") == 0;
}

TEST_F(TwguessLinesTest, ListeningPortPlaysAGameWithDebiansTelnetClient) {
  if (!HaveTelnetAndExpect()) GTEST_SKIP() << "telnet or expect is not installed";
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  const int port = FreePort();
  ASSERT_GT(port, 0);
  Door door(drive_.dir(), {"TWCOM1=listen:127.0.0.1:" + std::to_string(port) + ",wait=30"},
            devnull_, devnull_);
  // The client may come before the door listens: it tries again for a while.
  const std::string script = std::string(TW_GUESS_DATA) + "/telnet_game.exp";
  int rc = -1;
  const auto end = Clock::now() + kPatience;
  do {
    rc = std::system(("expect " + script + " " + std::to_string(port)).c_str());
    rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (rc != 2) break;  // 2: nothing answered the call yet
    usleep(100000);
  } while (Clock::now() < end);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(door.ExitCode(), 0);
  EXPECT_NE(drive_.Get("TWGUESS.TOP").find("JANE DOE"), std::string::npos);
}

}  // namespace

namespace {

// The caller on standard I/O (a TCP connection the pane's shell opens), the local screen and the
// sysop's keys on the pane's terminal, the door's controlling terminal.
TEST_F(TwguessLinesTest, CallerOnStandardIoLeavesTheLocalScreenToTheControllingTerminal) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  int port = 0;
  const int l = testsupport::ListenOnLoopback(&port);
  ASSERT_GE(l, 0);
  const std::string dir = drive_.dir();
  const std::string script = "cd " + dir + " && exec 3<>/dev/tcp/127.0.0.1/" +
                             std::to_string(port) + " && TWDRIVES=C=" + dir + " TWCOM1=stdio " +
                             kDoor + " <&3 >&3 3<&-; echo $? > " + dir + "/rc.tmp; mv " + dir +
                             "/rc.tmp " + dir + "/rc; exec sleep 600";
  testsupport::TmuxPane pane("twlines", "bash -c " + testsupport::ShellQuoted(script));
  pollfd p{l, POLLIN, 0};
  ASSERT_GT(poll(&p, 1, static_cast<int>(kPatience / std::chrono::milliseconds(1))), 0);
  testsupport::FarEnd far(accept4(l, nullptr, nullptr, SOCK_CLOEXEC), AsAPerson());
  close(l);
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  EXPECT_TRUE(pane.WaitForText("User: Jane Doe")) << pane.Screen();
  EXPECT_TRUE(pane.WaitForText("Press your ENTER key to continue")) << pane.Screen();
  // The local screen's drawing never reaches the caller.
  EXPECT_EQ(far.seen().find("User: Jane Doe"), std::string::npos);
  pane.Keys("S-F1");
  EXPECT_TRUE(far.Expect("Your Sysop is returning you to TARNWICK!")) << far.seen();
  std::string rc;
  for (int i = 0; i < 300 && rc.empty(); ++i) {
    rc = drive_.Get("rc");
    if (rc.empty()) usleep(30000);
  }
  EXPECT_EQ(std::atoi(rc.c_str()), 1) << rc;
}

}  // namespace

namespace {

// The caller on the door's own terminal (the setting written in capitals): what the door tells
// the sysop, here a TWLOCAL it cannot open, must not reach that terminal.
TEST_F(TwguessLinesTest, NothingIsToldOnTheCallersTerminal) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  const std::string dir = drive_.dir();
  const std::string script = "cd " + dir + " && TWDRIVES=C=" + dir +
                             " TWCOM1=STDIO TWLOCAL=/nonexistent/tty " + kDoor + "; exec sleep 600";
  testsupport::TmuxPane pane("twtell", "bash -c " + testsupport::ShellQuoted(script));
  std::string shown;
  for (int i = 0; i < 300 && shown.find("Press your ENTER key") == std::string::npos; ++i) {
    usleep(30000);
    shown = pane.Tmux("capture-pane -p -S -200");  // with what scrolled off
  }
  EXPECT_NE(shown.find("Press your ENTER key"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("TWLOCAL"), std::string::npos) << shown;
}

// With no controlling terminal, TWLOCAL names the terminal of the local screen: a tmux pane
// that runs nothing but a sleep.
TEST_F(TwguessLinesTest, TwlocalNamesTheLocalScreensTerminal) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
  testsupport::TmuxPane pane("twlocal", "exec sleep 600");
  std::string tty = pane.Tmux("display -p '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Door door(drive_.dir(), {"TWCOM1=stdio", "TWLOCAL=" + tty, "TERM=screen", "LC_ALL=C.UTF-8"},
            sv[1], sv[1]);
  close(sv[1]);
  testsupport::FarEnd far(sv[0], AsAPerson());
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  std::string shown;
  for (int i = 0; i < 300 && shown.find("User: Jane Doe") == std::string::npos; ++i) {
    usleep(30000);
    shown = pane.Screen();
  }
  EXPECT_NE(shown.find("User: Jane Doe"), std::string::npos) << shown;
  pane.Keys("S-F1");
  EXPECT_TRUE(far.Expect("Your Sysop is returning you to TARNWICK!")) << far.seen();
  EXPECT_EQ(door.ExitCode(), 1);
}

}  // namespace
