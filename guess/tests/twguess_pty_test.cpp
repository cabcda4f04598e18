// twguess as a real process, with a caller on a pseudo-terminal: the test holds the pair's
// master side (typing, reading what the door sends, dropping the line) and the door's COM1 is
// the other side. The door's local screen is a tmux pane of 80x25, read back. Real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testsupport/scratchdrive.h"

namespace {

const std::string kDoor = TW_BINARY_DIR "/guess/twguess";

std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);  // the machine may be busy

// The caller: the master side of a pseudo-terminal pair.
class Caller {
 public:
  Caller() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Not inherited by tmux, which would keep the line up after the caller hangs up.
    if (fd_ >= 0) fcntl(fd_, F_SETFD, FD_CLOEXEC);
    if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0) path_ = ptsname(fd_);
  }
  ~Caller() { Hang(); }
  const std::string& path() const { return path_; }
  void Type(const std::string& s) {
    if (fd_ >= 0) [[maybe_unused]]
      ssize_t n = write(fd_, s.data(), s.size());
  }
  // Reads until text appears after the reading position; moves the position past it.
  bool Expect(const std::string& text) {
    const auto end = Clock::now() + kPatience;
    for (;;) {
      const size_t p = seen_.find(text, pos_);
      if (p != std::string::npos) {
        pos_ = p + text.size();
        return true;
      }
      if (Clock::now() > end || !ReadSome(100)) {
        if (Clock::now() > end) return false;
      }
    }
  }
  // Which of the texts comes first after the reading position (-1: none in time).
  int ExpectOneOf(const std::vector<std::string>& texts) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      size_t best = std::string::npos;
      int which = -1;
      for (size_t i = 0; i < texts.size(); ++i) {
        const size_t p = seen_.find(texts[i], pos_);
        if (p < best) best = p, which = static_cast<int>(i);
      }
      if (which >= 0) {
        pos_ = best + texts[which].size();
        return which;
      }
      ReadSome(100);
    }
    return -1;
  }
  void Hang() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  bool ReadSome(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string path_;
  std::string seen_;
  size_t pos_ = 0;
};

// The sysop's screen: a tmux server of our own with one 80x25 pane running the door.
class LocalScreen {
 public:
  LocalScreen(const std::string& dir, const std::string& com1) : dir_(dir) {
    sock_ = "twguess" + std::to_string(getpid()) + "_" + std::to_string(++serial_);
    const std::string script = "cd " + dir + " && TWDRIVES=C=" + dir + " TWCOM1=" + com1 + " " +
                               kDoor + "; echo \\$? > " + dir + "/rc.tmp; mv " + dir + "/rc.tmp " +
                               dir + "/rc; exec sleep 600";
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 \"sh -c '" + script + "'\"");
  }
  ~LocalScreen() { Tmux("kill-server"); }
  std::string Tmux(const std::string& args) const {
    return Capture("tmux -u -L " + sock_ + " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Tmux("capture-pane -p"); }
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
  std::string Row(int n) const {
    std::istringstream in(Screen());
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
      if (i == n) return line;
    return "";
  }
  bool WaitForText(const std::string& text) const {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
  // The door's exit code, or -1 while it runs on (waits up to the patience).
  int ExitCode() const {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      const std::string rc = Slurp(dir_ + "/rc");
      if (!rc.empty()) return std::atoi(rc.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return -1;
  }

 private:
  static inline int serial_ = 0;
  std::string dir_, sock_;
};

bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

class TwguessPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(kDoor.c_str(), X_OK), 0) << kDoor;
    ASSERT_TRUE(drive_.ok());
    ASSERT_FALSE(caller_.path().empty());
    std::string file = "1\r\nJane Doe\r\nx\r\nx\r\n38400\r\n1\r\n";
    for (int line = 7; line <= 20; ++line)
      file += line == 11 ? "50\r\n" : line == 19 ? "TRUE\r\n" : "\r\n";
    drive_.Put("TWDOORS.DAT", file);
    screen_ = std::make_unique<LocalScreen>(drive_.dir(), caller_.path());
    ASSERT_TRUE(caller_.Expect("Press your ENTER key to continue ")) << caller_.seen();
    caller_.Type("\r");
  }

  // Plays one game by bisecting on the door's answers; the number of tries, or -1.
  int Bisect() {
    int lo = 0, hi = 999;
    for (int tries = 1; tries <= 12; ++tries) {
      if (!caller_.Expect("Enter guess: ")) return -1;
      const int guess = (lo + hi) / 2;
      caller_.Type(std::to_string(guess) + "\r");
      switch (caller_.ExpectOneOf({"Too low!", "Too high!", "You guessed it in "})) {
        case 0:
          lo = guess + 1;
          break;
        case 1:
          hi = guess - 1;
          break;
        case 2:
          return tries;
        default:
          return -1;
      }
    }
    return -1;
  }

  testsupport::ScratchDrive drive_;
  Caller caller_;
  std::unique_ptr<LocalScreen> screen_;
};

TEST_F(TwguessPtyTest, AGameWonByBisectingEntersTheTopTenOnBothScreens) {
  const int tries = Bisect();
  ASSERT_GT(tries, 0) << caller_.seen();
  // The local screen shows the same text, with the caller's status line on row 25.
  ASSERT_TRUE(screen_->WaitForText("You guessed it in " + std::to_string(tries) + " tries!"));
  const std::string status = screen_->Row(25);
  EXPECT_EQ(status.substr(0, 14), "User: Jane Doe") << status;
  EXPECT_NE(status.find("Security: 50"), std::string::npos) << status;
  EXPECT_NE(status.find("Baud: 38400"), std::string::npos) << status;

  ASSERT_TRUE(caller_.Expect("Another? [y/n] "));
  caller_.Type("n");
  ASSERT_TRUE(caller_.Expect("CONGRATULATIONS... You have entered the TOP TEN WINNERS!"));
  char entry[64];
  std::snprintf(entry, sizeof entry, "%3d Tries%s", tries, std::string(28, '.').c_str());
  ASSERT_TRUE(caller_.Expect(std::string(entry) + "JANE DOE\r\n")) << caller_.seen();
  ASSERT_TRUE(caller_.Expect("Press your ENTER key to continue "));
  caller_.Type("\r");
  ASSERT_TRUE(caller_.Expect("Returning to TARNWICK, please stand by...\r\n"));
  EXPECT_EQ(screen_->ExitCode(), 0);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP").substr(0, 47), std::string(entry) + "JANE DOE\r\n");
}

TEST_F(TwguessPtyTest, ShiftF1MidGameSendsTheCallerBackWithExitCodeOne) {
  ASSERT_TRUE(caller_.Expect("Enter guess: "));
  caller_.Type("12");
  ASSERT_TRUE(screen_->WaitForText("Enter guess: 12"));
  screen_->Keys("S-F1");
  ASSERT_TRUE(caller_.Expect("\r\n\r\nYour Sysop is returning you to TARNWICK!\r\n"))
      << caller_.seen();
  EXPECT_EQ(screen_->ExitCode(), 1);
}

TEST_F(TwguessPtyTest, ACallerWhoHangsUpMidGameEndsTheDoorWithZero) {
  ASSERT_TRUE(caller_.Expect("Enter guess: "));
  caller_.Type("5");
  ASSERT_TRUE(screen_->WaitForText("Enter guess: 5"));
  caller_.Hang();
  EXPECT_EQ(screen_->ExitCode(), 0);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "");  // nothing entered
}

}  // namespace
