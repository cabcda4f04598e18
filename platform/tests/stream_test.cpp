// The plain stream backend: text lines out, stdin bytes in, for runs without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "platform/console/backends.h"
#include "platform/console/console.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "testsupport/scratchdrive.h"

namespace platform {
namespace {

// A console on the stream backend with both ends of its pipes in the test's hands.
class StreamConsole {
 public:
  explicit StreamConsole(bool quietEnd = false) {
    EXPECT_EQ(pipe(in_), 0);
    EXPECT_EQ(pipe(out_), 0);
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
    console_ = std::make_unique<Console>(MakeStreamBackend(in_[0], out_[1], quietEnd));
    SetConsole(console_.get());
  }
  ~StreamConsole() {
    SetConsole(nullptr);
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) close(fd);
  }
  Console& con() { return *console_; }
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    close(in_[1]);
    in_[1] = -1;
  }
  // What reached the output so far.
  std::string Output() {
    char buf[4096];
    ssize_t n;
    while ((n = read(out_[0], buf, sizeof buf)) > 0) got_.append(buf, static_cast<size_t>(n));
    return got_;
  }
  // Ends the program's output (as at the end of a run) and returns all of it.
  std::string Finish() {
    console_->Flush();
    console_->Backend().Shutdown();
    return Output();
  }

 private:
  int in_[2] = {-1, -1}, out_[2] = {-1, -1};
  std::unique_ptr<Console> console_;
  std::string got_;
};

struct LineCase {
  const char* name;
  std::function<void(Console&)> write;
  std::string out;
};

TEST(StreamBackend, WrittenTextBecomesPlainLines) {
  const LineCase cases[] = {
      {"a line", [](Console& c) { c.WriteLn("Hello"); }, "Hello\n"},
      {"trailing spaces go", [](Console& c) { c.WriteLn("abc   "); }, "abc\n"},
      {"code page 437 as UTF-8", [](Console& c) { c.WriteLn("\xC9\xCD\xBB \x10 \xFE"); },
       "╔═╗ ► ■\n"},
      {"backspace drops a character", [](Console& c) { c.WriteLn("abd\bc"); }, "abc\n"},
      {"no bell, no CR", [](Console& c) { c.Write("x\ay\r\n"); }, "xy\n"},
      {"cursor moves end a line",
       [](Console& c) {
         c.Write("one");
         c.GotoXY(1, 5);
         c.Write("two");
         c.ClrScr();
         c.ClrScr();
         c.Write("three");
       },
       "one\ntwo\nthree\n"},
      {"empty lines stay", [](Console& c) { c.Write("\r\n\r\nb"); }, "\n\nb\n"},
      {"long text wraps as on the screen", [](Console& c) { c.Write(std::string(100, 'a')); },
       std::string(80, 'a') + "\n" + std::string(20, 'a') + "\n"},
      {"colours leave no trace",
       [](Console& c) {
         c.TextColor(14);
         c.TextBackground(1);
         c.Write("x");
       },
       "x\n"},
  };
  for (const LineCase& lc : cases) {
    StreamConsole s;
    lc.write(s.con());
    EXPECT_EQ(s.Finish(), lc.out) << lc.name;
  }
}

std::string Rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Draws a frame the way the box module does: one positioned character at a time, the title over
// the top edge, then the interior becomes the window. The drawing window reaches one column past
// the frame, so that the bottom right corner does not scroll it.
void Frame(Console& c, int left, int top, int right, int bottom, std::string_view title) {
  c.Window(left, top, right + 1, bottom);
  c.ClrScr();
  const int w = right - left + 1, h = bottom - top + 1;
  const auto put = [&](int col, int row, uint8_t ch) {
    c.GotoXY(col, row);
    c.WriteChar(ch);
  };
  put(1, 1, 0xD5);
  put(w, 1, 0xB8);
  put(1, h, 0xD4);
  put(w, h, 0xBE);
  for (int col = 2; col < w; ++col) {
    put(col, 1, 0xCD);
    put(col, h, 0xCD);
  }
  for (int row = 2; row < h; ++row) {
    put(1, row, 0xB3);
    put(w, row, 0xB3);
  }
  c.GotoXY(3, 1);
  c.Write("[ " + std::string(title) + " ]");
  c.Window(left + 1, top + 1, right - 1, bottom - 1);
}

// Reads keys and echoes them as a line editor does, up to Enter.
void EchoAnswer(Console& c) {
  for (uint8_t k; (k = c.ReadKey()) != key::kEnter && k != key::kEsc;) {
    if (k == key::kBackspace)
      c.Write("\b \b");
    else
      c.WriteChar(k);
  }
}

struct ScreenCase {
  const char* name;
  std::function<void(StreamConsole&)> run;
  std::string out;
};

TEST(StreamBackend, PositionedOutputComesOutAsScreenRows) {
  const std::string side = "│", frameGap = std::string(9, ' ');
  const ScreenCase cases[] = {
      {"a framed box with a title and two lines inside comes out as its rows",
       [](StreamConsole& s) {
         s.con().ClrScr();
         Frame(s.con(), 10, 3, 30, 6, "Hi");
         s.con().WriteLn("one");
         s.con().Write("two");
       },
       frameGap + "╒═[ Hi ]" + Rep("═", 12) + "╕\n" + frameGap + side + "one" +
           std::string(16, ' ') + side + "\n" + frameGap + side + "two" + std::string(16, ' ') +
           side + "\n" + frameGap + "╘" + Rep("═", 19) + "╛\n"},
      {"a prompt and the answer typed to it are one line",
       [](StreamConsole& s) {
         s.con().ClrScr();
         s.con().GotoXY(1, 10);
         s.con().Write("Name: ");
         EXPECT_FALSE(s.con().WaitForKey(10));
         EXPECT_EQ(s.Output(), "Name:");  // sent before the program waits
         s.Type("Bob\r");
         EchoAnswer(s.con());
         s.con().GotoXY(1, 12);
         s.con().Write("Done");
       },
       "Name: Bob\nDone\n"},
      {"an answer typed ahead with a rub-out shows the line before and after it",
       [](StreamConsole& s) {
         // Keys typed ahead are handed over one at a time as the program waits, so the echo of
         // "ab" has gone out before the rub-out arrives; the corrected line follows.
         s.Type("ab\bc\r");
         s.con().GotoXY(1, 4);
         s.con().Write("Name: ");
         EchoAnswer(s.con());
       },
       "Name: ab\nName: ac\n"},
      {"a prompt inside a box keeps the frame after the answer, rows below follow it",
       [](StreamConsole& s) {
         s.con().ClrScr();
         Frame(s.con(), 1, 1, 20, 4, "Box");
         s.con().GotoXY(2, 1);
         s.con().Write("Key? ");
         EXPECT_FALSE(s.con().WaitForKey(10));
         s.Type("x\r");
         EchoAnswer(s.con());
         // The box closes by putting the screen back straight into memory.
         std::memset(s.con().Memory(), 0, kScreenBytes);
         s.con().Window(1, 1, kScreenCols, kScreenRows);
         s.con().GotoXY(1, 20);
         s.con().Write("After");
       },
       "╒═[ Box ]══════════╕\n│ Key? x           │\n│                  │\n╘══════════════════╛\n"
       "After\n"},
      {"a box's rows below its prompt come before a row the answer changed",
       [](StreamConsole& s) {
         Frame(s.con(), 1, 1, 12, 5, "T");
         for (const char* item : {"<A> On", "<A> Off"}) {
           s.con().GotoXY(1, 1);
           s.con().Write(item);
           s.con().ClrEol();
           s.con().GotoXY(1, 3);
           s.con().Write("Cmd? ");
           EXPECT_FALSE(s.con().WaitForKey(10));
         }
       },
       "╒═[ T ]════╕\n│<A> On    │\n│          │\n│Cmd?      │\n╘══════════╛\n│<A> Off   │\n"},
      {"the prompt comes before the rows below it when the cursor rested higher up first",
       [](StreamConsole& s) {
         Frame(s.con(), 1, 1, 12, 6, "T");
         s.con().GotoXY(1, 1);
         s.con().Write("<A> On");
         s.con().Delay(1);
         s.con().GotoXY(1, 3);
         s.con().Write("Cmd? ");
         EXPECT_FALSE(s.con().WaitForKey(10));
         EXPECT_EQ(s.Output(), "╒═[ T ]════╕\n│<A> On    │\n│          │\n│Cmd?");
       },
       "╒═[ T ]════╕\n│<A> On    │\n│          │\n│Cmd?      │\n│          │\n╘══════════╛\n"},
      {"a menu redrawn with one row changed gives that row",
       [](StreamConsole& s) {
         for (const char* second : {"<B> Beta", "<B> Beta (on)"}) {
           s.con().GotoXY(1, 2);
           s.con().Write("<A> Alpha");
           s.con().GotoXY(1, 3);
           s.con().Write(second);
           s.con().ClrEol();
           s.con().GotoXY(1, 5);
           s.con().Write("Choice? ");
           s.con().WaitForKey(10);
         }
       },
       "<A> Alpha\n<B> Beta\nChoice?\n<B> Beta (on)\n"},
      {"a picture filled in after a pause comes out again whole, as it stands",
       [](StreamConsole& s) {
         const char* rows[] = {"+------+", "|      |", "+------+"};
         for (int r = 0; r < 3; ++r) {
           s.con().GotoXY(3, 2 + r);
           s.con().Write(rows[r]);
         }
         for (const char* fill : {"logo", "lo"}) {
           s.con().GotoXY(1, 1);
           s.con().Delay(1);
           s.con().GotoXY(5, 3);
           s.con().Write(fill);
         }
       },
       "  +------+\n  |      |\n  +------+\n  +------+\n  | logo |\n  +------+\n"},
      {"a value overwritten in a picture gives only its row",
       [](StreamConsole& s) {
         s.con().GotoXY(3, 2);
         s.con().Write("+------+");
         for (const char* value : {"|on    |", "|off   |"}) {
           s.con().GotoXY(3, 3);
           s.con().Write(value);
           s.con().GotoXY(1, 1);
           s.con().Delay(1);
         }
       },
       "  +------+\n  |on    |\n  |off   |\n"},
      {"a screen drawn again after ClrScr comes out again; the clear itself gives nothing",
       [](StreamConsole& s) {
         for (int i = 0; i < 2; ++i) {
           s.con().ClrScr();
           s.con().GotoXY(5, 2);
           s.con().Write("Title");
           s.con().Delay(1);
         }
       },
       "    Title\n    Title\n"},
      {"text written and cleared before any wait is still seen",
       [](StreamConsole& s) {
         s.con().Write("one");
         s.con().GotoXY(1, 5);
         s.con().Write("two");
         s.con().ClrScr();
         s.con().ClrScr();
         s.con().Write("three");
       },
       "one\ntwo\nthree\n"},
      {"lines after a cursor move, empty ones included, read as written",
       [](StreamConsole& s) {
         s.con().ClrScr();
         s.con().WriteLn("a");
         s.con().WriteLn();
         s.con().WriteLn("b");
       },
       "a\n\nb\n"},
      {"lines that scroll off the screen before a wait are all there",
       [](StreamConsole& s) {
         s.con().ClrScr();
         for (int i = 1; i <= 30; ++i) s.con().WriteLn("line " + std::to_string(i));
         s.con().Write("end");
       },
       [] {
         std::string out;
         for (int i = 1; i <= 30; ++i) out += "line " + std::to_string(i) + "\n";
         return out + "end\n";
       }()},
      {"lines scrolling in a small window beside other text",
       [](StreamConsole& s) {
         s.con().GotoXY(1, 1);
         s.con().Write("Status");
         s.con().Window(41, 2, 60, 3);
         for (const char* l : {"k1", "k2", "k3", "k4"}) s.con().WriteLn(l);
       },
       "Status\n" + std::string(40, ' ') + "k1\n" + std::string(40, ' ') + "k2\n" +
           std::string(40, ' ') + "k3\n" + std::string(40, ' ') + "k4\n"},
      {"a finished line written over before a wait is kept",
       [](StreamConsole& s) {
         s.con().GotoXY(1, 22);
         s.con().WriteLn("Runtime error 203");
         s.con().GotoXY(1, 22);
         s.con().Write("Exit procedure ran.");
       },
       "Runtime error 203\nExit procedure ran.\n"},
      {"a question put over the typed answer keeps the answer",
       [](StreamConsole& s) {
         s.con().GotoXY(3, 6);
         s.con().Write("Enter Rate: ");
         EXPECT_FALSE(s.con().WaitForKey(10));
         s.Type("96\r");  // all there at once: the answer is not sent before the question
         EchoAnswer(s.con());
         s.con().GotoXY(3, 6);
         s.con().Write("96, correct? [y/n] ");
         s.con().ClrEol();
       },
       "  Enter Rate: 96\n  96, correct? [y/n]\n"},
      {"progress messages cleared one for the next are all seen",
       [](StreamConsole& s) {
         for (const char* name : {"MAIN10.CLR", "FILE10.CLR"}) {
           s.con().GotoXY(1, 12);
           s.con().ClrEol();
           s.con().Write(std::string("Creating ") + name + "! ");
         }
       },
       "Creating MAIN10.CLR!\nCreating FILE10.CLR!\n"},
      {"a message written over by the next question before a wait is kept, in the order written",
       [](StreamConsole& s) {
         // A question on row 11 and 12, answered; the progress message on row 12; the next
         // question's first line on row 11, its second over the message.
         s.Type("yy");
         for (const char* name : {"MAIN10.CLR", "FILE10.CLR"}) {
           s.con().GotoXY(1, 11);
           s.con().ClrEol();
           s.con().WriteLn(std::string(name) + " already exists!");
           s.con().Write("New one? ");
           s.con().ClrEol();
           s.con().ReadKey();
           s.con().Write("Yes! ");
           s.con().GotoXY(1, 12);
           s.con().ClrEol();
           s.con().Write(std::string("Creating ") + name + "! ");
         }
       },
       "MAIN10.CLR already exists!\nNew one? Yes!\nCreating MAIN10.CLR!\n"
       "FILE10.CLR already exists!\nNew one? Yes!\nCreating FILE10.CLR!\n"},
      {"text overwritten in the run that wrote it, or further along its row, gives the row as it "
       "ends",
       [](StreamConsole& s) {
         s.con().GotoXY(1, 3);
         s.con().Write("abd\bc");
         s.con().GotoXY(1, 4);
         s.con().Write("Total: 12");
         s.con().GotoXY(8, 4);
         s.con().Write("3");
       },
       "abc\nTotal: 32\n"},
      {"a field rewritten shorter and cleared to its end gives the new row only",
       [](StreamConsole& s) {
         s.con().GotoXY(1, 3);
         s.con().Write("Name: Morgan Vale");
         s.con().Delay(1);
         s.con().GotoXY(7, 3);
         s.con().Write("Bo");
         s.con().ClrEol();
         s.con().GotoXY(1, 4);
       },
       "Name: Morgan Vale\nName: Bo\n"},
      {"no bell and no control codes",
       [](StreamConsole& s) {
         s.con().GotoXY(1, 1);
         s.con().Write("x\ay\r");
         s.con().GotoXY(1, 2);
         s.con().Write("\xDB\xB0");
       },
       "xy\n█░\n"},
  };
  for (const ScreenCase& sc : cases) {
    StreamConsole s;
    sc.run(s);
    EXPECT_EQ(s.Finish(), sc.out) << sc.name;
  }
}

TEST(StreamBackend, KeysComeFromInputBytesAndEndWithEscape) {
  StreamConsole s;
  s.Type("y\r\nn\n\x1b" + std::string("\0\x3b", 2) + "\xc3\xa9");
  s.EndInput();
  std::string keys;
  for (int i = 0; i < 8; ++i) keys += static_cast<char>(s.con().ReadKey());
  EXPECT_EQ(keys, std::string("y\rn\r\x1b\0\x3b\x82", 8));
  // The end itself answers a waiting prompt with one ESC at once; after that nothing is pending
  // and every further read still gets ESC.
  EXPECT_TRUE(s.con().WaitForKey(60000));
  EXPECT_EQ(s.con().ReadKey(), key::kEsc);
  EXPECT_TRUE(s.con().Backend().InputEnded());
  EXPECT_FALSE(s.con().WaitForKey(10));
  EXPECT_EQ(s.con().ReadKey(), key::kEsc);
}

TEST(StreamBackend, WithoutLocalKeysTheEndOfInputIsNoKeyAndTheWaitStillEndsOnTime) {
  // A door given /dev/null: its key waits must sleep out their time, not spin on the end.
  auto s = std::make_shared<StreamConsole>(true);
  s->Type("k");
  s->EndInput();
  auto result = std::make_shared<std::promise<std::string>>();
  std::thread([s, result]() mutable {
    std::string got;
    got += s->con().WaitForKey(60000) ? static_cast<char>(s->con().ReadKey()) : '-';
    for (int i = 0; i < 2; ++i) got += s->con().WaitForKey(50) ? 'K' : '-';
    got += s->con().Backend().InputEnded() ? "E" : ".";
    s.reset();  // the console goes with the test, on its thread, not with this one
    result->set_value(got);
  }).detach();  // left running if the wait never ends: the test fails, not hangs
  auto done = result->get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "a key wait never ended";
  EXPECT_EQ(done.get(), "k--.");
}

TEST(StreamBackend, KeysFedAheadWaitForThePromptThatAsksForThem) {
  // A menu flushes type-ahead before its prompt; a script's answers must survive that.
  StreamConsole s;
  s.Type("TQ");
  EXPECT_FALSE(s.con().KeyPressed());
  while (s.con().KeyPressed()) s.con().ReadKey();
  EXPECT_EQ(s.con().ReadKey(), 'T');
  EXPECT_FALSE(s.con().KeyPressed());  // handed over one at a time
  EXPECT_TRUE(s.con().WaitForKey(60000));
  EXPECT_EQ(s.con().ReadKey(), 'Q');
}

TEST(StreamBackend, APromptIsSentBeforeTheProgramWaits) {
  StreamConsole s;
  s.con().Write("Continue? ");
  EXPECT_EQ(s.Output(), "");  // nothing forces it out yet
  EXPECT_FALSE(s.con().WaitForKey(20));
  EXPECT_EQ(s.Output(), "Continue?");
  s.Type("y");
  const uint8_t k = s.con().ReadKey();
  s.con().WriteLn(std::string(1, static_cast<char>(k - 32)));
  EXPECT_EQ(s.Finish(), "Continue? Y\n");
}

TEST(StreamBackend, AnEchoedCharacterCanStillBeRubbedOut) {
  // Keys already there: the line is not sent between them, so an editor's BS, space, BS works.
  StreamConsole s;
  s.Type("ab\b\r");
  s.con().Write("Name: ");
  for (;;) {
    const uint8_t k = s.con().ReadKey();
    if (k == 13) break;
    if (k == 8)
      s.con().Write("\b \b");
    else
      s.con().WriteChar(k);
  }
  EXPECT_EQ(s.Finish(), "Name: a\n");
}

TEST(StreamBackend, ATerminatingSignalEndsTheProgramThroughItsExitProcedures) {
  const struct {
    int sig;
    int code;
  } cases[] = {{SIGTERM, proc::kExitOnHangup},
               {SIGHUP, proc::kExitOnHangup},
               {SIGINT, proc::kExitOnInterrupt}};
  for (const auto& c : cases) {
    StreamConsole s;
    proc::InstallSignalHandlers();
    bool exitRan = false;
    int reads = 0;
    const int code = RunProgram([&] {
      AddExitProc([&] { exitRan = true; });
      raise(c.sig);
      s.con().ReadKey();
      ++reads;
    });
    EXPECT_EQ(code, c.code) << c.sig;
    EXPECT_TRUE(exitRan);
    EXPECT_EQ(reads, 0);
    // Later reads (an exit procedure asking) get no input rather than a second halt.
    EXPECT_EQ(RunProgram([&] { reads = s.con().ReadKey(); }), 0);
    EXPECT_EQ(reads, key::kEsc);
  }
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    signal(sig, SIG_DFL);
}

TEST(StreamBackend, AnInheritedIgnoredHangupStaysIgnored) {
  StreamConsole s;
  signal(SIGHUP, SIG_IGN);  // as nohup leaves it
  proc::InstallSignalHandlers();
  raise(SIGHUP);
  EXPECT_FALSE(proc::Terminating());
  s.Type("k");
  int got = 0;
  EXPECT_EQ(RunProgram([&] { got = s.con().ReadKey(); }), 0);
  EXPECT_EQ(got, 'k');
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    signal(sig, SIG_DFL);
}

// The whole program as a script runs it: the check program on pipes.
struct ProgramRun {
  int code = -1;
  std::string out;
};

// Runs the check program with input on stdin; with killAt, sends SIGTERM once that text is out
// (stdin then stays open, so only the signal can end the program). inChild runs in the child
// just before the program starts.
ProgramRun RunCheck(const std::string& input, const std::string& killAt = "",
                    const std::function<void()>& inChild = {}) {
  int in[2], out[2];
  ProgramRun r;
  if (pipe(in) != 0 || pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    if (inChild) inChild();
    execl(TW_BINARY_DIR "/platform/twconcheck", "twconcheck", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) r.out = "write failed";
  if (killAt.empty()) close(in[1]);
  bool killed = false;
  char buf[4096];
  for (;;) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;  // generous: the machine may be busy
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
    if (!killAt.empty() && !killed && r.out.find(killAt) != std::string::npos) {
      kill(pid, SIGTERM);
      killed = true;
    }
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {  // still running after its output stopped
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (!killAt.empty()) close(in[1]);
  close(out[0]);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

TEST(StreamProgram, AScriptAnswersPromptsAndEveryEndRunsTheExitProcedures) {
  ASSERT_EQ(access(TW_BINARY_DIR "/platform/twconcheck", X_OK), 0) << "twconcheck is not built";
  const struct {
    const char* input;
    int code;
    const char* out;
  } cases[] = {
      // B opens the box, Z is a key in it, X closes it, Q quits.
      {"bzxq", 0, "Ready. B opens the box, Q quits:\nExit procedure ran.\n"},
      // No Q: the ESC of ended input is not an answer this program takes, so it is halted.
      {"b", 255, "Exit procedure ran.\n"},
      {"m", 203, "Runtime error 203\nExit procedure ran.\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = RunCheck(c.input);
    EXPECT_EQ(r.code, c.code) << c.input;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.input << ":\n" << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
}

// A program started with its standard input closed reads that as the end of input; the platform's
// own descriptors never take the keyboard's number.
TEST(StreamProgram, AClosedStandardInputIsTheEndOfInput) {
  ASSERT_EQ(access(TW_BINARY_DIR "/platform/twconcheck", X_OK), 0) << "twconcheck is not built";
  const ProgramRun r = RunCheck("", "", [] { close(0); });
  EXPECT_EQ(r.code, 255) << r.out;  // the ESC of ended input is no answer: halted
  EXPECT_NE(r.out.find("Exit procedure ran."), std::string::npos) << r.out;
}

// Over a file-size limit the write comes back short and the run-time reports it; the signal the
// kernel sends does not kill the program.
TEST(StreamProgram, AFileSizeLimitIsAFailedWriteNotADeath) {
  ASSERT_EQ(access(TW_BINARY_DIR "/platform/twconcheck", X_OK), 0) << "twconcheck is not built";
  testsupport::ScratchDrive dir;
  ASSERT_TRUE(dir.ok());
  const std::string where = dir.dir();
  const ProgramRun r = RunCheck("w", "", [&] {
    const struct rlimit limit = {4096, 4096};
    if (chdir(where.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  });
  EXPECT_EQ(r.code, 101) << r.out;
  EXPECT_NE(r.out.find("Runtime error 101"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Exit procedure ran."), std::string::npos) << r.out;
  EXPECT_EQ(dir.Get("BIG.TMP").size(), 4096u);
}

TEST(StreamProgram, SigtermEndsAWaitOrADelayThroughTheExitProcedures) {
  ASSERT_EQ(access(TW_BINARY_DIR "/platform/twconcheck", X_OK), 0) << "twconcheck is not built";
  const struct {
    const char* input;
    const char* killAt;
  } cases[] = {{"", "Q quits:"}, {"d", "Waiting a minute."}};
  for (const auto& c : cases) {
    const ProgramRun r = RunCheck(c.input, c.killAt);
    EXPECT_EQ(r.code, proc::kExitOnHangup) << c.killAt;
    EXPECT_NE(r.out.find("Exit procedure ran."), std::string::npos) << r.out;
  }
}

// What failed is told once the program has ended: on standard error, but for a door only where
// its caller cannot read it (the log file TWLOG names; without one and without a controlling
// terminal, nowhere).
TEST(StreamProgram, AFailureIsToldAtTheEndAndADoorNeverTellsItsCaller) {
  ASSERT_EQ(access(TW_BINARY_DIR "/platform/twconcheck", X_OK), 0) << "twconcheck is not built";
  char dirTemplate[] = "/tmp/twtellXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string line = "twconcheck: Runtime error 3 opening C:\\NOSUCH\\X.DAT (" + dir +
                           "/NOSUCH/X.DAT): no such directory\n";
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    bool door;
    bool log;
    std::string err, logged;
  } cases[] = {{false, false, line, ""}, {true, true, "", line}, {true, false, "", ""}};
  for (const auto& c : cases) {
    unlink((dir + "/log").c_str());
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no controlling terminal
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(126);
      dup2(out, 1), dup2(err, 2);
      unsetenv("TWDRIVES");
      if (c.log)
        setenv("TWLOG", (dir + "/log").c_str(), 1);
      else
        unsetenv("TWLOG");
      // F at the start screen: a file on a path that is not there.
      int p[2];
      if (pipe(p) != 0 || write(p[1], "f", 1) != 1) _exit(126);
      close(p[1]);
      dup2(p[0], 0);
      const char* exe = TW_BINARY_DIR "/platform/twconcheck";
      if (c.door)
        execl(exe, "twconcheck", "--door", static_cast<char*>(nullptr));
      else
        execl(exe, "twconcheck", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << c.door;
    EXPECT_NE(slurp(dir + "/out").find("Runtime error 3"), std::string::npos) << c.door;
    EXPECT_EQ(slurp(dir + "/err"), c.err) << c.door << c.log;
    EXPECT_EQ(slurp(dir + "/log"), c.logged) << c.door << c.log;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform
