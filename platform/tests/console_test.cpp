/*
 * Checks the console, the program runner and the test clock against the behaviour of a DOS
 * program. Each console or runtime test builds a HeadlessSession first, scripts keys through it,
 * then calls the console directly or inside RunProgram, and compares screen cells, exit codes and
 * elapsed clock time. Screen rows and columns count from 1 while a row's text is indexed from 0,
 * so column 10 is found at index 9; cursor positions are relative to the window.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfile.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace platform {
namespace {

TEST(Console, WritesWrapAndScrollInsideTheWindow) {
  HeadlessSession s;
  Console& con = s.console();
  // Eight characters fill columns 10 to 14 of row 5 and three cells of row 6, which leaves the
  // cursor at column 4 of the window.
  con.Window(10, 5, 14, 6);  // 5 columns, 2 rows
  con.Write("abcdefgh");
  EXPECT_EQ(RowText(con, 5).substr(9, 5), "abcde");
  EXPECT_EQ(RowText(con, 6).substr(9, 5), "fgh  ");
  EXPECT_EQ(con.WhereX(), 4);
  con.Write("ij");  // fills row 6: the window scrolls up one row
  EXPECT_EQ(RowText(con, 5).substr(9, 5), "fghij");
  EXPECT_EQ(RowText(con, 6).substr(9, 5), "     ");
  EXPECT_EQ(con.WhereY(), 2);
  EXPECT_EQ(RowText(con, 7), std::string(80, ' '));  // nothing outside the window moved
  EXPECT_EQ(CharAt(con, 9, 5), ' ');
}

TEST(Console, ControlCharactersActAsOnDos) {
  HeadlessSession s;
  Console& con = s.console();
  // Backspace only moves the cursor, so X overwrites the c; the bell sounds without taking a cell.
  con.Write("abc\bX\r\nd\a");
  EXPECT_EQ(RowUtf8(con, 1), "abX");
  EXPECT_EQ(RowUtf8(con, 2), "d");
  EXPECT_EQ(s.keys().bells(), 1);
  // Stored text shows those same bytes as their glyphs and moves on like any character.
  con.Window(1, 5, 3, 6);
  // The window is three columns wide, so the five bytes wrap after the backspace glyph and take
  // five of its six cells, without a scroll.
  con.WriteGlyphs("a\a\b\n\r");
  EXPECT_EQ(RowText(con, 5).substr(0, 4), "a\a\b ");
  EXPECT_EQ(RowText(con, 6).substr(0, 3), "\n\r ");
  EXPECT_EQ(s.keys().bells(), 1);
}

TEST(Console, ColoursAndClearToEndOfLine) {
  HeadlessSession s;
  Console& con = s.console();
  con.TextColor(14);
  con.TextBackground(1);
  // Background 1 is the high digit and colour 14 the low one; adding 128 to the next colour sets
  // the blink bit and keeps the background: 0x80 + 0x10 + 4 = 0x94.
  EXPECT_EQ(con.TextAttr(), 0x1E);
  con.TextColor(4 + 128);
  EXPECT_EQ(con.TextAttr(), 0x94);
  con.GotoXY(78, 3);
  con.ClrEol();
  EXPECT_EQ(AttrAt(con, 77, 3), 0x07);
  EXPECT_EQ(AttrAt(con, 78, 3), 0x94);
  EXPECT_EQ(AttrAt(con, 80, 3), 0x94);
}

TEST(Console, GotoOutsideTheWindowAndBadWindowsAreIgnored) {
  HeadlessSession s;
  Console& con = s.console();
  con.Window(5, 5, 10, 10);
  con.GotoXY(3, 2);
  con.GotoXY(7, 1);  // column 11 is outside
  EXPECT_EQ(con.WhereX(), 3);
  EXPECT_EQ(con.WhereY(), 2);
  // Left beyond right, and then a right edge past column 80: both calls must leave the earlier
  // window in force.
  con.Window(10, 1, 5, 1);
  con.Window(1, 1, 81, 25);
  EXPECT_EQ(con.WindowLeft(), 5);
  EXPECT_EQ(con.WindowRight(), 10);
}

TEST(Console, ExtendedKeysAndTheInsertState) {
  HeadlessSession s;
  Console& con = s.console();
  // The flag flips when the key arrives, as the BIOS flips it, not when the program reads it.
  s.keys().Extended(key::kIns);
  s.keys().TypeAfter(10, "a");
  s.keys().TypeAfter(10, std::string{'\0', static_cast<char>(key::kIns)});
  EXPECT_FALSE(con.InsertOn());
  // An extended key takes two reads, 0 and then its code, and the flag has already flipped by the
  // first. The second Ins flips it back.
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_TRUE(con.InsertOn());
  EXPECT_EQ(con.KeyboardFlags() & 0x80, 0x80);
  EXPECT_EQ(con.ReadKey(), key::kIns);
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_FALSE(con.InsertOn());
  EXPECT_EQ(con.ReadKey(), key::kIns);
}

TEST(Console, TimedWaitsRunOnTheTestClock) {
  HeadlessSession s;
  Console& con = s.console();
  s.keys().TypeAfter(3000, "y");
  const int64_t t0 = GetClock().MonotonicMs();
  // The key is due at 3000 ms, so this wait ends empty at 1000 and the next one uses only 2000 of
  // its 30000.
  EXPECT_FALSE(con.WaitForKey(1000));
  EXPECT_EQ(GetClock().MonotonicMs() - t0, 1000);
  EXPECT_TRUE(con.WaitForKey(30000));
  EXPECT_EQ(GetClock().MonotonicMs() - t0, 3000);
  EXPECT_EQ(con.ReadKey(), 'y');
  EXPECT_FALSE(con.WaitForKey(30000));  // script used up: the whole wait passes
  EXPECT_EQ(GetClock().MonotonicMs() - t0, 33000);
}

TEST(Console, AWakeEndsAKeyWaitAtOnceWithoutAKey) {
  HeadlessSession s;
  Console& con = s.console();
  const int64_t t0 = GetClock().MonotonicMs();
  // The wake is latched, so it counts even though no wait is running yet.
  proc::WakeKeyWait();
  EXPECT_FALSE(con.WaitForKey(30000));
  EXPECT_EQ(GetClock().MonotonicMs(), t0);
  EXPECT_FALSE(proc::TakeKeyWake());   // taken by the wait it ended
  EXPECT_FALSE(con.WaitForKey(1000));  // the next wait runs its course
  EXPECT_EQ(GetClock().MonotonicMs(), t0 + 1000);
}

TEST(Console, EndOfInputGivesEscapeThenHalts) {
  HeadlessSession s;
  Console& con = s.console();
  EXPECT_EQ(con.ReadKey(), key::kEsc);
  // The one ESC above was the polite answer to the end of input; reading on must halt, or this
  // loop would never end.
  const int code = RunProgram([&] {
    for (;;) con.ReadKey();  // a program that never takes ESC for an answer
  });
  EXPECT_EQ(code, 255);
}

TEST(Console, CtrlCEndsTheProgramOnlyWithTheBreakCheckOn) {
  HeadlessSession s;
  Console& con = s.console();
  s.keys().Type("\x03");
  EXPECT_EQ(RunProgram([&] { con.ReadKey(); }), 255);
  // The setting is made outside a run and still holds in the next one, where Ctrl-C is read as
  // plain byte 3 and the run ends normally.
  con.SetCheckBreak(false);
  s.keys().Type("\x03");
  int got = -1;
  EXPECT_EQ(RunProgram([&] { got = con.ReadKey(); }), 0);
  EXPECT_EQ(got, 3);
}

TEST(Runtime, ExitProceduresRunNewestFirstOnEveryEnd) {
  HeadlessSession s;
  std::string order;
  const int code = RunProgram([&] {
    AddExitProc([&] { order += "1"; });
    AddExitProc([&] { order += "2"; });
    Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, "21");
}

TEST(Runtime, UncheckedIoFailureBecomesARunTimeError) {
  HeadlessSession s;
  bool ranExit = false;
  const int code = RunProgram([&] {
    AddExitProc([&] { ranExit = true; });
    // A pending I/O result turns into a run-time error with the same number as exit code, and the
    // exit procedures still run.
    SetInOutRes(2);
    CheckIo();
  });
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(ranExit);
  EXPECT_TRUE(ScreenContains(s.console(), "Runtime error 2"));
}

// Every run starts as a program does: no exit procedure of the run around it, no I/O result, the
// file mode 2.
TEST(Runtime, EachRunStartsFreshAndNestedRunsKeepTheirOwnExitProcedures) {
  HeadlessSession s;
  std::string order;
  RunProgram([&] {
    FileMode() = 0x40;
    SetInOutRes(5);
    AddExitProc([&] { order += "outer"; });
    // The inner run finishes completely, exit procedure included, before the outer one ends, hence
    // the order below.
    EXPECT_EQ(RunProgram([&] {
                EXPECT_EQ(FileMode(), 2);
                EXPECT_EQ(PeekInOutRes(), 0);
                AddExitProc([&] { order += "inner,"; });
              }),
              0);
  });
  EXPECT_EQ(order, "inner,outer");
  RunProgram([&] { EXPECT_EQ(FileMode(), 2); });
}

TEST(Clock, TestClockRollsOverMidnight) {
  TestClock clock(DateTime{1999, 12, 31, 5, 23, 59, 55, 0});
  SetClock(&clock);
  // 23*3600 + 59*60 + 55 = 86395; ten seconds later it is five past midnight on a Saturday, day 6.
  EXPECT_EQ(SecondsOfDay(), 86395);
  clock.Advance(10000);
  const DateTime dt = clock.Now();
  EXPECT_EQ(dt.year, 2000);
  EXPECT_EQ(dt.month, 1);
  EXPECT_EQ(dt.day, 1);
  EXPECT_EQ(dt.dayOfWeek, 6);
  EXPECT_EQ(SecondsOfDay(), 5);
  // The clock is a local object, so it must be taken out of use before the test returns.
  SetClock(nullptr);
}

}  // namespace
}  // namespace platform
