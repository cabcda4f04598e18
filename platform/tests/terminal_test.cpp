// The terminal backend on a real terminal: the check program runs in a tmux pane of 80x25 and
// the pane's contents are read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

const std::string kTool = TW_BINARY_DIR "/platform/twconcheck";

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

// One tmux server of our own with one pane running the check program under a small shell
// that records the terminal modes before and after it and its exit code.
class Pane {
 public:
  // term: the TERM the program sees (tmux's own when empty).
  explicit Pane(int cols = 80, int rows = 25, const std::string& locale = "C.UTF-8",
                const std::string& term = "") {
    dir_ = "/tmp/twcon." + std::to_string(getpid()) + "." + std::to_string(++serial_);
    std::system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str());
    sock_ = "twcon" + std::to_string(getpid()) + "_" + std::to_string(serial_);
    const std::string env = term.empty() ? "" : "TERM=" + term + " ";
    const std::string script = "stty -g > " + dir_ + "/before; " + env + kTool + " --pid " + dir_ +
                               "/pid; echo \\$? > " + dir_ + "/rc.tmp; stty -g > " + dir_ +
                               "/after; mv " + dir_ + "/rc.tmp " + dir_ + "/rc; exec sleep 600";
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " -e LC_ALL=" + locale + " \"sh -c '" + script + "'\"");
  }
  ~Pane() {
    Tmux("kill-server");
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string Tmux(const std::string& args) const {
    return Capture("tmux -u -L " + sock_ + " " + args + " 2>/dev/null");
  }
  std::string Screen(bool attrs = false) const {
    return Tmux(std::string("capture-pane -p") + (attrs ? " -e" : ""));
  }
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
  void Literal(const std::string& text) const { Tmux("send-keys -l '" + text + "'"); }
  // Waits (generously: the machine may be busy) until the condition holds.
  bool WaitFor(const std::function<bool()>& ok) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return ok();
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  // The whole start screen: the terminal may show a screen in parts as it arrives, and the
  // status line is its last row.
  bool WaitForStartScreen() const {
    return WaitFor([&] {
      const std::string s = Screen();
      return s.find("Q quits:") != std::string::npos && s.find(" Status line") != std::string::npos;
    });
  }
  bool Ended() const { return !Slurp(dir_ + "/rc").empty(); }
  int ExitCode() const { return std::atoi(Slurp(dir_ + "/rc").c_str()); }
  std::string ModesBefore() const { return Slurp(dir_ + "/before"); }
  std::string ModesAfter() const { return Slurp(dir_ + "/after"); }
  int Pid() const { return std::atoi(Slurp(dir_ + "/pid").c_str()); }
  std::string Row(int n) const {
    std::istringstream in(Screen());
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
      if (i == n) return line;
    return "";
  }

 private:
  static inline int serial_ = 0;
  std::string dir_, sock_;
};

bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

#define NEED_TMUX()                                         \
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed"; \
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built"

TEST(Terminal, BoxFrameKeysAndExactRestore) {
  NEED_TMUX();
  Pane p;
  ASSERT_TRUE(p.WaitForStartScreen()) << p.Screen();
  const std::string before = p.Screen(true);
  EXPECT_NE(before.find("Row 3 ░▒▓"), std::string::npos) << before;
  EXPECT_EQ(p.Row(25), " Status line" + std::string(67, ' ') + "■");

  p.Keys("b");
  ASSERT_TRUE(p.WaitForText("X closes the box")) << p.Screen();
  EXPECT_EQ(p.Row(5).substr(0, 4 + 3 * 3), " Row╔══");
  EXPECT_NE(p.Row(14).find("╚" + std::string() + "══"), std::string::npos);
  EXPECT_NE(p.Row(6).find("║ Press keys."), std::string::npos);

  // Each key as the program reads it: 0 and the DOS scan code for the extended ones.
  p.Keys("Up Down Left Right IC DC S-F1 F1 F10 S-F10 Home End PPage NPage");
  const std::string want = "0 72 0 80 0 75 0 77 0 82 0 83 0 84 0 59 0 68 0 93 0 71 0 79 0 73 0 81";
  ASSERT_TRUE(p.WaitFor([&] {
    return p.Row(8).find("Keys: " + want.substr(0, 62)) != std::string::npos &&
           p.Row(9).find(want.substr(62) + " ") != std::string::npos;
  })) << p.Screen();
  EXPECT_NE(p.Screen().find("Insert: on"), std::string::npos);  // Ins flipped the flag

  p.Keys("x b");  // fresh box
  ASSERT_TRUE(p.WaitFor([&] { return p.Row(8).find("Keys:  ") != std::string::npos; }));
  // Typed fast (one write): nothing lost or reordered, UTF-8 as code page 437; a lone ESC.
  p.Literal("Paste-é1234567890");
  p.Keys("Escape Enter BSpace");
  // The text row is complete before the last three keys arrive: wait for the key row.
  ASSERT_TRUE(p.WaitFor([&] {
    return p.Row(8).find("Keys: 80 97 115 116 101 45 130 49 50 51 52 53 54 55 56 57 48 27 13 8 ") !=
           std::string::npos;
  })) << p.Screen();
  EXPECT_NE(p.Screen().find("Text: Paste-1234567890"), std::string::npos) << p.Screen();

  p.Keys("x");  // the box closes: the screen under it is back, colours and all
  ASSERT_TRUE(p.WaitFor([&] { return p.Screen(true) == before; })) << p.Screen();

  p.Keys("q");
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
  // The last screen stays on the terminal (the row after it, for the shell, scrolled it up by
  // one, as on DOS).
  const std::string last = p.Screen();
  EXPECT_NE(last.find("Row 20 ▓░▒"), std::string::npos) << last;
  EXPECT_NE(last.find(" Status line" + std::string(67, ' ') + "■"), std::string::npos) << last;
  EXPECT_NE(last.find("Exit procedure ran."), std::string::npos) << last;
}

TEST(Terminal, WithoutUnicodeTheScreenFallsBackToPlainCharacters) {
  NEED_TMUX();
  Pane p(80, 25, "C");
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  p.Keys("q");
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  const std::string last = p.Screen();  // the copy left behind is plain ASCII
  EXPECT_NE(last.find(" Row 20 " + std::string(60, '#')), std::string::npos) << last;
  EXPECT_NE(last.find(" Status line" + std::string(67, ' ') + "*"), std::string::npos) << last;
}

TEST(Terminal, SigtermEndsThroughTheExitProceduresAndRestoresTheTerminal) {
  NEED_TMUX();
  Pane p;
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  ASSERT_GT(p.Pid(), 0);
  kill(p.Pid(), SIGTERM);
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_EQ(p.ExitCode(), 1);
  EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
  EXPECT_NE(p.Screen().find("Exit procedure ran."), std::string::npos) << p.Screen();
}

TEST(Terminal, ACrashStillRestoresTheTerminal) {
  NEED_TMUX();
  Pane p;
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  p.Keys("c");
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_NE(p.ExitCode(), 0);
  EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
}

TEST(Terminal, AFailureIsToldOnceTheTerminalIsRestored) {
  NEED_TMUX();
  Pane p;
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  p.Keys("f");  // a file on a path that is not there
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_EQ(p.ExitCode(), 3);
  EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
  std::string text = p.Screen();
  std::erase(text, '\n');  // the line may wrap
  EXPECT_NE(text.find("twconcheck: Runtime error 3 opening C:\\NOSUCH\\X.DAT ("), std::string::npos)
      << p.Screen();
  EXPECT_NE(text.find("/NOSUCH/X.DAT): no such directory"), std::string::npos) << p.Screen();
}

TEST(Terminal, TooSmallATerminalGetsAMessage) {
  NEED_TMUX();
  {
    Pane p(60, 20);
    ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
    EXPECT_EQ(p.ExitCode(), 1);
    // The message may wrap on the narrow terminal.
    std::string text = p.Screen();
    std::erase(text, '\n');
    EXPECT_NE(text.find("twconcheck: Please enlarge the terminal to 80x25 (it is 60x20)."),
              std::string::npos)
        << p.Screen();
    EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
  }
  // Shrunk while running: a message instead of a garbled screen, the screen again once big
  // enough, and the program goes on taking keys.
  Pane p;
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  p.Tmux("resize-window -x 70 -y 20");
  ASSERT_TRUE(p.WaitForText("Please enlarge the terminal to 80x25")) << p.Screen();
  EXPECT_EQ(p.Screen().find("Console check"), std::string::npos);
  p.Tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(p.WaitForText("Console check")) << p.Screen();
  EXPECT_TRUE(p.WaitForText("Row 20 ▓░▒"));
  p.Keys("q");
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_EQ(p.ExitCode(), 0);
}

// Whatever the terminal type: a screen it can show, or plain lines with one line that says why,
// never a garble; a terminal without colours shows the monochrome adapter's attributes.
TEST(Terminal, EachTerminalTypeGetsWhatItCanShow) {
  NEED_TMUX();
  const std::regex colour("\x1b\\[[34][0-7]m");
  struct Case {
    std::string term;
    std::string plainBecause;  // empty: the screen
    bool colours;
  } cases[] = {
      {"dumb", "The terminal \"dumb\" cannot place the cursor. Plain lines instead", false},
      {"no-such-terminal", "Unknown terminal type \"no-such-terminal\": no terminfo entry", false},
      {"vt100", "", false},
      {"vt220", "", false},
      {"screen", "", true},
      {"xterm-256color", "", true},
  };
  for (const Case& c : cases) {
    Pane p(80, 25, "C.UTF-8", c.term);
    if (c.plainBecause.empty())
      ASSERT_TRUE(p.WaitForStartScreen()) << c.term << "\n" << p.Screen();
    else
      ASSERT_TRUE(p.WaitForText("Q quits:")) << c.term << "\n" << p.Screen();
    const std::string screen = p.Screen(true);
    if (c.plainBecause.empty()) {
      EXPECT_EQ(p.Row(1), "  Console check") << c.term;
      EXPECT_EQ(std::regex_search(screen, colour), c.colours) << c.term;
      // The status line in reverse on a monochrome terminal, black on white on a colour one.
      if (!c.colours) {
        EXPECT_NE(screen.find("\x1b[7m Status line"), std::string::npos) << c.term;
      }
      p.Keys("q");
    } else {
      EXPECT_NE(screen.find(c.plainBecause), std::string::npos) << c.term << "\n" << screen;
      EXPECT_EQ(screen.find("Console check"), std::string::npos) << c.term;
      EXPECT_FALSE(std::regex_search(screen, colour)) << c.term;
      p.Keys("q Enter");  // the terminal's own line editing hands the keys over
    }
    ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); })) << c.term;
    EXPECT_EQ(p.ExitCode(), 0) << c.term;
    EXPECT_EQ(p.ModesAfter(), p.ModesBefore()) << c.term;
  }
}

}  // namespace
