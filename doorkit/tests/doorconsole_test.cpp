// The door console against a caller on an in-memory line and the headless local screen, on the
// scripted clock: the long waits of the door take no real time.
#include "doorkit/doorconsole.h"

#include <gtest/gtest.h>

#include "doorkit/serialport.h"
#include "doorkit/tests/door_fixture.h"

namespace doorkit {
namespace {

// Runs the door console inside a whole door run and checks what reached the caller and the local
// screen, how far the clock moved and the exit code. Door starts the door and hands its console to
// the body within one program run, so a console call that ends the program shows up as Door's
// result and never comes back to the body. Actions and watchers on the scripted clock play the
// caller or a modem; they run only inside a sleep, so they must be registered before the wait they
// serve. A test that needs a second run calls TearDown and SetUp itself and uses a fresh DoorRun.
class DoorConsoleTest : public doortest::DoorTest {
 protected:
  // Runs body for a remote caller (or a local run) after start-up.
  int Door(const std::function<void(DoorConsole&)>& body, bool remote = true) {
    if (remote) drive_.Put("TWDOORS.DAT", DoorFile());
    return Run([&] {
      StartDoor(run_, remote ? std::vector<std::string>{} : std::vector<std::string>{"/L"},
                "TWGUESS.TOP");
      body(run_.console);
    });
  }
  // Moves on by one character after each hit, so overlapping matches count too: "aa" is found
  // twice in "aaa".
  size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }
  DoorRun run_;
};

TEST_F(DoorConsoleTest, TextGoesToTheCallerAndTheScreenAndIsMirrored) {
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              dc.Write("one\r\ntwo\r\nthree\r\nEnter guess: 12\b \b");
              EXPECT_EQ(dc.lineCount(), 3);
              // The mirror follows the backspaces: "12" loses the 2, gains the blank and loses it
              // again, which leaves "1".
              EXPECT_EQ(dc.lineMirror(), "Enter guess: 1");
            }),
            0);
  EXPECT_EQ(caller_->Seen(), "one\r\ntwo\r\nthree\r\nEnter guess: 12\b \b");
  EXPECT_NE(Screen().find("three\nEnter guess: 1"), std::string::npos);
}

TEST_F(DoorConsoleTest, TheTwentyThirdLineFeedPagesOnlyWithThePagerOn) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              dc.Write(text);
              // Thirty line feeds with a reset at 23 leave 7, so the count runs and resets even
              // while the pager is off.
              EXPECT_EQ(dc.lineCount(), 7);  // reset at 23
            }),
            0);
  EXPECT_EQ(caller_->Seen().find("More"), std::string::npos);

  // The caller answers each More prompt with the next of its answers.
  struct Case {
    std::vector<std::string> answers;
    size_t prompts;
    bool rest;  // the lines after the first prompt are written
  };
  const Case cases[] = {
      {{"x\r", " "}, 2, true},  // other keys are ignored; Enter and space go on
      {{"QS"}, 1, false},       // S stops the rest
      {{"n"}, 1, true},         // N: no more pages for this output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0]);
    // SetUp clears the clock's watchers, which hold references to locals of the previous turn, and
    // attaches a new peer with an empty record of what was sent.
    doortest::DoorTest::TearDown();
    SetUp();
    size_t answered = 0;
    clock_.Watch([&] {
      // Types one answer for each prompt: the first prompt makes the count 1 against 0 answered,
      // then both are 1 until the next prompt appears.
      if (answered < c.answers.size() &&
          Count(caller_->Seen(), std::string(kMorePrompt)) > answered)
        caller_->Type(c.answers[answered++]);
    });
    DoorRun run;
    drive_.Put("TWDOORS.DAT", DoorFile());
    EXPECT_EQ(Run([&] {
                StartDoor(run, {}, "TWGUESS.TOP");
                run.console.SetPager(true);
                // Sixty lines make 23 + 23 + 14, so a caller who keeps going on meets exactly two
                // prompts.
                run.console.Write(text + text);
              }),
              0);
    const std::string seen = caller_->Seen();
    EXPECT_EQ(Count(seen, std::string(kMorePrompt)), c.prompts);
    EXPECT_EQ(seen.find("line 24") != std::string::npos, c.rest);
    // Once answered, the prompt is wiped by overwriting it with as many blanks as it has
    // characters, between two carriage returns.
    EXPECT_NE(
        seen.find(std::string(kMorePrompt) + " \b\r" + std::string(kMorePrompt.size(), ' ') + "\r"),
        std::string::npos);
  }
}

TEST_F(DoorConsoleTest, SpaceStopsTheOutputUntilTheNextKeyWaitWhichRepeatsTheLine) {
  clock_.At(0, [&] {});
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              dc.WriteLn("first");
              caller_->Type(" ");
              dc.WriteLn("second");
              // This text is held back while the output is stopped, yet GetKey must still show it,
              // or the caller would face a wait without its question.
              dc.Write("Another? [y/n] ");
              EXPECT_TRUE(dc.stopOutput());
              caller_->Type("y");
              EXPECT_EQ(dc.GetKey(), 'y');
              EXPECT_FALSE(dc.stopOutput());
            }),
            0);
  const std::string seen = caller_->Seen();
  EXPECT_EQ(seen.find("second"), std::string::npos);
  // The second line break comes from the repeat: GetKey starts a new line before it writes the
  // held-back question.
  EXPECT_NE(seen.find("first\r\n\r\nAnother? [y/n] "), std::string::npos)
      << testing::PrintToString(seen);
}

TEST_F(DoorConsoleTest, KeysTypedWhileTextIsWrittenAreKeptForTheNextRead) {
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              caller_->Type("12");
              session_.keys().Type("3");
              // Each write looks for an abort key and so may take a key off the line or the
              // keyboard; one that does not abort has to be kept for GetKey.
              dc.Write("a");
              dc.Write("b");
              dc.Write("c");
              std::string got;
              while (dc.KeyWaiting()) got.push_back(static_cast<char>(dc.GetKey()));
              EXPECT_EQ(got, "123");
              caller_->Type(std::string("\x03", 1));
              dc.Write("d");
              EXPECT_TRUE(dc.stopOutput());
              EXPECT_FALSE(dc.KeyWaiting());  // an abort key is taken, not kept
            }),
            0);
}

TEST_F(DoorConsoleTest, AFloodTypedWhileTextIsWrittenLosesNoKey) {
  // More keys typed ahead than the console holds aside: the rest wait on the line, in order,
  // instead of being thrown away (a lost Enter would join two guesses into one).
  std::string typed;
  // Gives "0", Enter, "2", Enter and so on; none of these keys stops the output, and any loss or
  // swap shows in the comparison.
  for (int i = 0; i < 150; ++i) typed += (i % 2) ? "\r" : std::to_string(i % 10);
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              caller_->Type(typed);
              for (size_t i = 0; i < typed.size(); ++i) dc.Write("x");
              std::string got;
              while (dc.KeyWaiting()) got.push_back(static_cast<char>(dc.GetKey()));
              EXPECT_EQ(got, typed);
            }),
            0);
}

TEST_F(DoorConsoleTest, AnIdleCallerIsWarnedWithTheLineRepeatedThenHungUp) {
  // A scripted modem: "0" after the escape, the carrier drops on ATH.
  std::string modem;
  // This watcher must be registered before the one that looks for the warning, which reads the
  // text collected here in the same step. It takes the bytes from the peer directly, so they do
  // not show up in Seen().
  clock_.Watch([&] {
    modem += caller_->peer().TakeSent();
    if (modem.size() >= 3 && modem.substr(modem.size() - 3) == "\x01\x01\x01") {
      // The mark changes the last three characters, so one escape is answered only once; it also
      // shows in the expected text where the answer came.
      modem += "|";
      caller_->Type("0");
    }
    if (modem.find("ATH\r") != std::string::npos) caller_->Carrier(false);
  });
  int64_t warnedAt = -1;
  clock_.Watch([&] {
    if (warnedAt < 0 && modem.find("logged off") != std::string::npos)
      warnedAt = clock_.MonotonicMs();
  });
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              dc.Write("Enter guess: 4");
              dc.GetKey();
              ADD_FAILURE() << "the key wait came back";
            }),
            0);
  EXPECT_NE(modem.find("Enter guess: 4\r\nYou have another minute to do\r\n"
                       "something or you will be logged off!\r\nEnter guess: 4\r\n"
                       "\x01\x01\x01|ATH\r"),
            std::string::npos)
      << modem;
  EXPECT_GE(warnedAt, 120000);
  EXPECT_LT(warnedAt, 121000);
  EXPECT_GE(clock_.MonotonicMs(), 182000);  // log-off at 180 s, then the guard time
  EXPECT_LT(clock_.MonotonicMs(), 186000);
  EXPECT_EQ(Count(modem, "ATH\r"), 1u);
  // DTR is checked at both ends: as the peer sees it and as bit 0 of the port's modem control
  // register.
  EXPECT_TRUE(peer_->Dtr());  // the door never drops DTR
  EXPECT_EQ(platform::serial::ViewUart(1).modemControl & 0x01, 0x01);
}

TEST_F(DoorConsoleTest, AHangUpNoModemAnswersEndsTheDoorAfterTwoTries) {
  EXPECT_EQ(Door([&](DoorConsole& dc) { dc.HangUp(); }), 0);
  const std::string seen = caller_->Seen();
  // The literal is split before ATH because a hex escape takes every hex digit that follows, and
  // the A would become part of it.
  EXPECT_EQ(seen,
            "\x01\x01\x01"
            "ATH\r\x01\x01\x01"
            "ATH\r");
  EXPECT_TRUE(peer_->Dtr());
}

TEST_F(DoorConsoleTest, ALocalIdleRunEndsWithOneAtThreeMinutes) {
  // A local run that idles out ends with 1, where the remote one above ends with 0 after its
  // hang-up.
  EXPECT_EQ(Door([&](DoorConsole& dc) { dc.GetKey(); }, false), 1);
  EXPECT_NE(Screen().find("something or you will be logged off!"), std::string::npos);
  EXPECT_GE(clock_.MonotonicMs(), 180000);
  EXPECT_LT(clock_.MonotonicMs(), 181000);
}

TEST_F(DoorConsoleTest, AKeyWaitAcrossMidnightStillEndsAfterThreeMinutes) {
  // One minute before midnight, so the time of day falls back to zero a third of the way through
  // the wait, which must still end at 00:02:00.
  clock_.Set({2026, 12, 20, 0, 23, 59, 0, 0});
  const int64_t t0 = clock_.MonotonicMs();
  EXPECT_EQ(Door([&](DoorConsole& dc) { dc.GetKey(); }, false), 1);
  EXPECT_GE(clock_.MonotonicMs() - t0, 180000);
  EXPECT_LT(clock_.MonotonicMs() - t0, 181000);
}

TEST_F(DoorConsoleTest, TheCallerWakesTheKeyWaitAtOnceAndCarrierLossEndsIt) {
  clock_.At(5000, [&] { caller_->Type("k"); });
  clock_.At(9000, [&] { caller_->Carrier(false); });
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              EXPECT_EQ(dc.GetKey(), 'k');
              // An exact match, because the typed key wakes the wait at that very moment instead
              // of at a later poll.
              EXPECT_EQ(clock_.MonotonicMs(), 5000);
              dc.GetKey();
              ADD_FAILURE() << "the key wait came back";
            }),
            0);
  EXPECT_EQ(clock_.MonotonicMs(), 9000);
}

TEST_F(DoorConsoleTest, SysopKeysReturnTheCallerOrHangUp) {
  // The length is given because the key starts with a zero byte, at which a plain C string would
  // end.
  session_.keys().TypeAfter(2000, std::string("\0\x54", 2));  // Shift-F1
  EXPECT_EQ(Door([&](DoorConsole& dc) { dc.GetKey(); }), 1);
  EXPECT_NE(caller_->Seen().find("\r\n\r\nYour Sysop is returning you to TARNWICK!\r\n"),
            std::string::npos);
  EXPECT_NE(Screen().find("Your Sysop is returning you to TARNWICK!"), std::string::npos);

  doortest::DoorTest::TearDown();
  SetUp();
  session_.keys().TypeAfter(1000, std::string("\0\x5C", 2));  // Shift-F9
  DoorRun run;
  drive_.Put("TWDOORS.DAT", DoorFile());
  EXPECT_EQ(Run([&] {
              StartDoor(run, {}, "TWGUESS.TOP");
              run.console.GetKey();
            }),
            0);
  EXPECT_NE(caller_->Seen().find("\r\n\x01\x01\x01"), std::string::npos);
}

TEST_F(DoorConsoleTest, TheStatusLineStaysOnRowTwentyFive) {
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              dc.ShowStatusLine();
              for (int i = 0; i < 40; ++i) dc.WriteLn("scrolling " + std::to_string(i));
              // The last WriteLn leaves the cursor on an empty row 24, the bottom of the scrolling
              // window, so the newest text is on row 23.
              EXPECT_EQ(Row(24), "");
              EXPECT_EQ(Row(23), "scrolling 39");
              EXPECT_EQ(Row(25).substr(0, 14), "User: Jane Doe");
              EXPECT_NE(Row(25).find("Security: 50"), std::string::npos);
              EXPECT_NE(Row(25).find("Baud: 2400"), std::string::npos);
              EXPECT_EQ(platform::AttrAt(session_.console(), 1, 25), 0x1F);
              // yellow: the screen has colour
              EXPECT_EQ(platform::AttrAt(session_.console(), 7, 25), 0x1E);
            }),
            0);
  EXPECT_EQ(Row(25), "");  // cleared at the end

  // A monochrome screen shows the caller's data in light grey.
  session_.keys().SetMonochrome(true);
  // The monochrome setting outlasts this restart because session_ is a fixture member that neither
  // call rebuilds.
  doortest::DoorTest::TearDown();
  SetUp();
  DoorRun mono;
  drive_.Put("TWDOORS.DAT", DoorFile());
  EXPECT_EQ(Run([&] {
              StartDoor(mono, {}, "TWGUESS.TOP");
              EXPECT_FALSE(mono.console.HasGraphicsAdapter());
              mono.console.ShowStatusLine();
              EXPECT_EQ(platform::AttrAt(session_.console(), 7, 25), 0x17);
            }),
            0);
}

TEST_F(DoorConsoleTest, ACharacterTheLineDoesNotTakeInTenSecondsIsDropped) {
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              peer_->SetAccepting(false);  // the transmitter stays busy
              const int64_t t0 = clock_.MonotonicMs();
              dc.Write("abcd");  // shift and holding register and the ring take three
              EXPECT_GE(clock_.MonotonicMs() - t0, 10000);
              // The upper limit shows that only "d" waited its ten seconds; a second character
              // timing out would bring the total to 20.
              EXPECT_LE(clock_.MonotonicMs() - t0, 11000);
              peer_->SetAccepting(true);
              dc.Write("e");
            }),
            0);
  // The three characters already accepted go out once the line takes bytes again; only "d" is
  // missing.
  EXPECT_EQ(caller_->Seen(), "abce");
}

TEST_F(DoorConsoleTest, FlushInputDropsWhatBothSidesTypedAhead) {
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              caller_->Type("xyz");
              session_.keys().Type("q");
              dc.Write("a");  // the abort check holds one of them
              dc.FlushInput();
              EXPECT_FALSE(dc.KeyWaiting());
              // A key typed after the flush must still arrive, so the flush drops only what was
              // waiting at the time.
              caller_->Type("k");
              EXPECT_EQ(dc.GetKey(), 'k');
            }),
            0);
}

TEST_F(DoorConsoleTest, WaitSecondsCountsWholeSecondsOfTheClock) {
  clock_.Set({2026, 12, 20, 0, 10, 0, 0, 40});  // 400 ms into a second
  EXPECT_EQ(Door([&](DoorConsole& dc) {
              struct Case {
                double seconds;
                int64_t ms;
              };
              // The cases build on each other. The first starts at .40 and ends on the next full
              // second, 600 ms later; the others therefore start on a full second, where 0.8 takes
              // one whole second and 2.0 takes two.
              for (const Case c : {Case{0.3, 600}, Case{0.8, 1000}, Case{2.0, 2000}}) {
                const int64_t t0 = clock_.MonotonicMs();
                dc.WaitSeconds(c.seconds);
                EXPECT_EQ(clock_.MonotonicMs() - t0, c.ms) << c.seconds;
              }
            }),
            0);
}

}  // namespace
}  // namespace doorkit
