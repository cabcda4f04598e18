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
#include "platform/serial/telnet.h"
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
  ASSERT_GT(guess::WinOneGame(far), 0) << far.seen();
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
  ASSERT_GT(guess::WinOneGame(far, "\r\0"s), 0) << far.seen();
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

// Strictly valid UTF-8: no stray or missing continuation byte, no overlong form, no surrogate.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const int n = b < 0x80             ? 0
                  : (b & 0xE0) == 0xC0 ? 1
                  : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3
                                       : -1;
    if (n < 0 || (n > 0 && i + n >= s.size())) return false;
    uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// A caller on a UTF-8 terminal: the line set to UTF-8 (",utf8"), or a telnet client that agrees
// to UTF-8 when the door asks after its CHARSET offer. The caller wins a game; what the door
// sends is UTF-8 with the banner's double frame as its Unicode characters.
TEST_F(TwguessLinesTest, AUtf8CallerGetsTheFramesAsUnicode) {
  const struct {
    const char* setting;
    bool offersCharset;
  } cases[] = {{",utf8", false}, {"", true}};
  for (const auto& c : cases) {
    testsupport::ScratchDrive drive;
    drive.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
    const int port = FreePort();
    ASSERT_GT(port, 0);
    Door door(drive.dir(),
              {"TWCOM1=listen:127.0.0.1:" + std::to_string(port) + ",wait=30" + c.setting},
              devnull_, devnull_);
    testsupport::FarEnd far(guess::ConnectWhenListening(port));
    ASSERT_GE(far.fd(), 0);
    if (c.offersCharset) {
      far.Type("\xFF\xFB\x2A"s);  // WILL CHARSET
      ASSERT_TRUE(far.Expect("\xFF\xFA\x2A\x01;UTF-8\xFF\xF0")) << far.seen();
      far.Type("\xFF\xFA\x2A\x02UTF-8\xFF\xF0"s);
    }
    ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
    const size_t started = far.seen().size();
    far.Type("\r\0"s);
    ASSERT_GT(guess::PlayByHalving(far, "\r\0"s), 0) << far.seen();
    ASSERT_TRUE(far.Expect("Another? [y/n] "));
    far.Type("n");
    ASSERT_TRUE(far.Expect("Press your ENTER key to continue "));
    far.Type("\r\0"s);
    ASSERT_TRUE(far.Expect("Returning to TARNWICK, please stand by...\r\n"));
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_NE(drive.Get("TWGUESS.TOP").find("JANE DOE"), std::string::npos);
    // The text as the client shows it, its telnet commands taken out; with CHARSET, from the
    // moment the client agreed.
    platform::serial::TelnetCodec client;
    const std::string& raw = far.seen();
    const size_t from = c.offersCharset ? started : 0;
    std::string text, reply;
    client.Decode(reinterpret_cast<const uint8_t*>(raw.data()) + from, raw.size() - from, text,
                  reply);
    EXPECT_TRUE(ValidUtf8(text)) << c.setting;
    for (const char* frame : {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D"})
      EXPECT_NE(text.find(frame), std::string::npos) << frame;
  }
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
