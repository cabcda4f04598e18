// The terminal backend on a real terminal: the check program runs in a tmux pane of 80x25 and
// the pane's contents are read back.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/fdread.h"
#include "testsupport/tmuxpane.h"

namespace {

const std::string kTool = TW_BINARY_DIR "/platform/twconcheck";

using testsupport::ReadText;

// The pane's files: the terminal modes before and after the program, its process id and its
// exit code.
struct PaneDir {
  PaneDir() : dir("/tmp/twcon." + std::to_string(getpid()) + "." + std::to_string(++serial)) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
  }
  ~PaneDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  static inline int serial = 0;
};

// One pane running the check program under a small shell that records the terminal modes before
// and after it and its exit code.
class Pane : private PaneDir, public testsupport::TmuxPane {
 public:
  // term: the TERM the program sees (tmux's own when empty).
  explicit Pane(int cols = 80, int rows = 25, const std::string& locale = "C.UTF-8",
                const std::string& term = "")
      : TmuxPane("twcon", "sh -c " + testsupport::ShellQuoted(Script(dir, term)),
                 {cols, rows, locale}) {}
  bool Ended() const { return !ReadText(dir + "/rc").empty(); }
  int ExitCode() const { return std::atoi(ReadText(dir + "/rc").c_str()); }
  std::string ModesBefore() const { return ReadText(dir + "/before"); }
  std::string ModesAfter() const { return ReadText(dir + "/after"); }
  int Pid() const { return std::atoi(ReadText(dir + "/pid").c_str()); }
  // The whole start screen: the terminal may show a screen in parts as it arrives, and the
  // status line is its last row.
  bool WaitForStartScreen() const {
    return WaitFor([&] {
      const std::string s = Screen();
      return s.find("Q quits:") != std::string::npos && s.find(" Status line") != std::string::npos;
    });
  }

 private:
  static std::string Script(const std::string& dir, const std::string& term) {
    const std::string env = term.empty() ? "" : "TERM=" + term + " ";
    return "stty -g > " + dir + "/before; " + env + kTool + " --pid " + dir + "/pid; echo $? > " +
           dir + "/rc.tmp; stty -g > " + dir + "/after; mv " + dir + "/rc.tmp " + dir +
           "/rc; exec sleep 600";
  }
};

using testsupport::HaveTmux;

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

// A terminal of 24 rows (most windows open so) shows rows 1-24 of the screen, and rows 2-25 while
// the cursor is on row 25; keys and the end are as on 25 rows. Shrunk to 24 rows while running,
// it does the same, and grown back it shows all 25.
TEST(Terminal, TwentyFourRowsShowTheScreenThroughAViewport) {
  NEED_TMUX();
  Pane p(80, 24);
  ASSERT_TRUE(p.WaitForText("Q quits:")) << p.Screen();
  EXPECT_NE(p.Row(1).find("Console check"), std::string::npos) << p.Screen();
  EXPECT_NE(p.Row(20).find("Row 20 "), std::string::npos) << p.Screen();
  EXPECT_EQ(p.Screen().find("Status line"), std::string::npos) << p.Screen();
  p.Keys("l");  // the cursor on row 25
  ASSERT_TRUE(p.WaitFor([&] { return p.Row(24).find(" Status line") == 0; })) << p.Screen();
  EXPECT_NE(p.Row(2).find("Row 3 "), std::string::npos) << p.Screen();  // one row up
  EXPECT_EQ(p.Screen().find("Console check"), std::string::npos) << p.Screen();
  p.Keys("Enter");  // back on row 22
  ASSERT_TRUE(p.WaitFor([&] { return p.Row(1).find("Console check") != std::string::npos; }))
      << p.Screen();
  p.Keys("b");
  ASSERT_TRUE(p.WaitForText("X closes the box")) << p.Screen();
  p.Keys("Up");
  ASSERT_TRUE(p.WaitForText("Keys: 0 72")) << p.Screen();
  p.Tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(p.WaitFor([&] { return p.Row(25).find(" Status line") == 0; })) << p.Screen();
  EXPECT_NE(p.Row(1).find("Console check"), std::string::npos) << p.Screen();
  p.Tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(p.WaitFor([&] { return p.Screen().find("Status line") == std::string::npos; }))
      << p.Screen();
  p.Keys("x q");
  ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); }));
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_EQ(p.ModesAfter(), p.ModesBefore());
}

// A terminal of 80x24 is asked to become 80x25 (the xterm window-size request) before anything is
// drawn: one that does so gets the whole screen, one that does not the viewport, and neither is
// waited for long. The terminal here is a pseudo-terminal whose far end plays the window.
TEST(Terminal, ATerminalOf24RowsIsAskedFor25) {
  ASSERT_EQ(access(kTool.c_str(), X_OK), 0) << kTool << " is not built";
  for (const bool honours : {true, false}) {
    int master = -1;
    struct winsize ws = {24, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      execl(kTool.c_str(), kTool.c_str(), "--once", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string request = "\x1b[8;25;80t";
    std::string out = testsupport::ReadUntilText(master, request, std::chrono::seconds(20));
    EXPECT_NE(out.find(request), std::string::npos) << honours;
    if (honours) {
      ws.ws_row = 25;
      ioctl(master, TIOCSWINSZ, &ws);
    }
    out += testsupport::ReadToEnd(master, std::chrono::seconds(20));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << honours << ": " << status;
    // Row 25 is drawn only on a terminal of 25 rows (the cursor ends on row 22); after the
    // screen is left, the last screen is written whole into the normal one.
    const std::string drawn = out.substr(0, out.find("\x1b[?1049l"));
    EXPECT_EQ(drawn.find("Status line") != std::string::npos, honours) << honours;
    EXPECT_NE(out.find("Ready. B opens the box"), std::string::npos) << honours;
    EXPECT_EQ(out.find("Please enlarge"), std::string::npos) << honours;
    close(master);
  }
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
      p.Keys("q");  // each key is taken as it is typed, as on the screen
    }
    ASSERT_TRUE(p.WaitFor([&] { return p.Ended(); })) << c.term;
    EXPECT_EQ(p.ExitCode(), 0) << c.term;
    EXPECT_EQ(p.ModesAfter(), p.ModesBefore()) << c.term;
  }
}

}  // namespace
