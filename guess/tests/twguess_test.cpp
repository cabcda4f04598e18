// twguess in-process: a caller on an in-memory line answers what the door asks, on the
// scripted clock.
#include "guess/twguess.h"

#include <gtest/gtest.h>

#include "doorkit/tests/door_fixture.h"
#include "platform/dos/dosfs.h"
#include "testsupport/coded.h"

namespace guess {
namespace {

// Runs the whole door in one process against a fake caller, with time moved by a scripted clock. A
// test first lays out its answers and timed events, then starts the door; a hook on the clock
// compares what the caller has received with the next expected prompt and types the reply.
// Afterwards the test checks the exit code, the caller's text, the elapsed time and the top-ten
// file. Two tests run only the start and the list display, to control the console or a file lock
// around them.
class TwguessTest : public doortest::DoorTest {
 protected:
  // The caller answers each prompt, in order, once the door has sent it.
  void Answer(std::vector<std::pair<std::string, std::string>> steps) {
    steps_ = std::move(steps);
    // The hook runs while the door is running, so Answer has to be called before Play.
    clock_.Watch([this] {
      const std::string& seen = caller_->Seen();
      while (next_ < steps_.size()) {
        const size_t p = seen.find(steps_[next_].first, from_);
        if (p == std::string::npos) break;
        // The search goes on behind the prompt just answered, so three steps waiting for "Enter
        // guess: " need three separate prompts and one prompt is not answered twice.
        from_ = p + steps_[next_].first.size();
        caller_->Type(steps_[next_++].second);
      }
    });
  }
  // The number to guess is fixed at 500, which makes every reply to a guess predictable. The name
  // of the door file is a parameter because the closing message depends on it.
  int Play(const std::string& doorFileName = "TWDOORS.DAT") {
    drive_.Put(doorFileName, DoorFile());
    run_.pickNumber = [] { return uint16_t{500}; };
    return Run([&] { Twguess(run_, {}); });
  }
  const std::string& Seen() { return caller_->Seen(); }

  // A member rather than a local of Play, so that a test can still read the tries after the door
  // has ended.
  GuessRun run_;
  std::vector<std::pair<std::string, std::string>> steps_;
  size_t next_ = 0, from_ = 0;
};

constexpr const char* kContinue = "Press your ENTER key to continue ";

TEST_F(TwguessTest, AWonGameEntersTheTopTenAndTheCallerGoesBack) {
  Answer({{kContinue, "\r"},
          {"Enter guess: ", std::string("250\r\0", 5)},  // telnet's CR NUL is one Enter
          {"Enter guess: ", "750\r\n"},
          {"Enter guess: ", "12345\b\b\b\b500\r"},
          {"Another? [y/n] ", "xn"},
          {kContinue, "\r"}});
  EXPECT_EQ(Play(), 0);
  const std::string& seen = Seen();
  EXPECT_NE(seen.find("Too low!\r\n\r\nEnter guess: "), std::string::npos);
  EXPECT_NE(seen.find("You have made 2 tries!\r\nToo high!"), std::string::npos);
  EXPECT_NE(seen.find("12345\b \b\b \b\b \b\b \b500\r\nYou guessed it in 3 tries!"),
            std::string::npos);
  EXPECT_NE(seen.find("CONGRATULATIONS... You have entered the TOP TEN WINNERS!"),
            std::string::npos);
  // The entry fills 45 columns: 9 for the tries, 28 dots and 8 for the name.
  const std::string entry = "  3 Tries" + std::string(28, '.') + "JANE DOE";
  EXPECT_NE(seen.find(">>>>>>>>>>>>>> TOP TEN SCORES <<<<<<<<<<<<<<<\r\n" + entry + "\r\n"),
            std::string::npos);
  EXPECT_NE(seen.rfind("Returning to TARNWICK, please stand by...\r\n"), std::string::npos);
  const TopTable file = ParseTopFile(drive_.Get("TWGUESS.TOP"));
  EXPECT_EQ(file[0].text, entry);
  EXPECT_EQ(file[1].text, std::string(kPlaceholder));
  // The local screen showed the same, under the status line's row.
  EXPECT_NE(Screen().find("Returning to TARNWICK, please stand by..."), std::string::npos);
}

// A local screen that lets the test act the moment a text has been shown on it.
class WatchedScreen final : public platform::ConsoleBackend {
 public:
  std::function<void(const std::string&)> onWrote;
  void Present(const uint8_t*, int, int) override {}
  void Wrote(uint8_t ch) override {
    shown_.push_back(static_cast<char>(ch));
    // Called from within the write of each character, with all text so far, so the test acts
    // before the door gets to its next step.
    if (onWrote) onWrote(shown_);
  }
  bool ReadInput(int64_t, std::deque<uint8_t>&) override { return false; }
  bool InputEnded() const override { return true; }

 private:
  std::string shown_;
};

TEST_F(TwguessTest, AnEnterTypedAsSoonAsThePromptShowsIsTaken) {
  auto backend = std::make_unique<WatchedScreen>();
  // The console takes the backend over, so the plain pointer is taken before the move.
  WatchedScreen* screen = backend.get();
  platform::Console console(std::move(backend));
  platform::SetConsole(&console);
  bool typed = false;
  screen->onWrote = [&](const std::string& shown) {
    // The prompt is 33 characters long. The size check comes first because the subtraction would
    // wrap around on a shorter text.
    if (!typed && shown.size() >= 33 && shown.compare(shown.size() - 33, 33, kContinue) == 0) {
      typed = true;
      caller_->Type("\r");  // the caller answers at once
    }
  };
  drive_.Put("TWDOORS.DAT", DoorFile());
  GuessRun run;
  EXPECT_EQ(Run([&] {
              doorkit::StartDoor(run.door, {}, kTopFileName);
              ShowTopTen(run, false);
            }),
            0);
  // The console above is local to this test, so the fixture's own is put back before it is
  // destroyed.
  platform::SetConsole(&session_.console());
  EXPECT_TRUE(typed);
  EXPECT_LT(clock_.MonotonicMs(), 1000);  // taken, not waited out
  EXPECT_EQ(Seen().find("another minute"), std::string::npos);
}

TEST_F(TwguessTest, ATimedOutGameNeverEntersTheListAndNoOtherNameSaysReturning) {
  // No step answers "Enter guess: ", so the game can only end by running out of time.
  Answer({{kContinue, "\r"}, {"Another? [y/n] ", "N"}, {kContinue, "\r"}});
  EXPECT_EQ(Play("TWMAIN.DAT"), 0);
  const std::string& seen = Seen();
  EXPECT_NE(seen.find("Enter guess: \r\nSorry, you ran out of time!\r\n"
                      "The correct number was 500!\r\n\r\nAnother? [y/n] "),
            std::string::npos);
  EXPECT_EQ(seen.find("CONGRATULATIONS"), std::string::npos);
  EXPECT_EQ(seen.find("Returning to TARNWICK"), std::string::npos);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "");  // created empty at the first showing
  EXPECT_EQ(run_.tries, kTimedOutTries);
}

// A node killed in the instant its saved list took the name left the list's temporary file; the
// next door run cleans it up even when nobody enters the list.
TEST_F(TwguessTest, WhatAKilledSaverLeftIsGoneAfterTheNextRun) {
  drive_.Put("TWGUESS.TOP", "  4 Tries...OLD\r\n");
  drive_.Put("TW00BEEF.$$$", "  4 Tries...OLD\r\n  9 Tries...KILLED\r\n");
  Answer({{kContinue, "\r"}, {"Another? [y/n] ", "N"}, {kContinue, "\r"}});
  EXPECT_EQ(Play("TWMAIN.DAT"), 0);
  EXPECT_FALSE(drive_.Exists("TW00BEEF.$$$"));
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "  4 Tries...OLD\r\n");
}

TEST_F(TwguessTest, EscapeDuringAGameEndsTheDoorWithOne) {
  Answer({{kContinue, "\r"}, {"Enter guess: ", "1\x1B"}});
  EXPECT_EQ(Play(), 1);
  // DTR is still up: the sysop's way out by Escape leaves the caller connected.
  EXPECT_TRUE(peer_->Dtr());
}

TEST_F(TwguessTest, AnEmptyGuessIsZeroAndOneTry) {
  Answer({{kContinue, "\r"},
          {"Enter guess: ", "\r"},
          {"Enter guess: ", "500\r"},
          {"Another? [y/n] ", "n"},
          {kContinue, "\r"}});
  EXPECT_EQ(Play(), 0);
  // The empty line counts as 0, which is below 500, and uses up the first try; the 500 that
  // follows is the second.
  EXPECT_NE(Seen().find("Enter guess: \r\nYou have 30 seconds left!\r\nToo low!"),
            std::string::npos);
  EXPECT_NE(Seen().find("You guessed it in 2 tries!"), std::string::npos);
}

TEST_F(TwguessTest, AFloodOfKeysAndBinaryBytesLeavesTheGamePlayable) {
  std::string flood;
  // Multiples of 7 give 0xFF, other multiples of 5 give NUL and the rest 'q': 0 and 35 are 0xFF, 5
  // is NUL, 1 is 'q'.
  for (int i = 0; i < 6000; ++i)
    flood.push_back(static_cast<char>(i % 7 == 0 ? 0xFF : i % 5 ? 'q' : 0));
  // More than the receive ring holds: the rest is lost on the line, the door goes on.
  Answer(
      {{kContinue, "\r"}, {"Enter guess: ", flood}, {"Another? [y/n] ", "n"}, {kContinue, "\r"}});
  // Sent by time and not as an answer, since it has to follow the flood within the same guess.
  clock_.At(1000, [&] { caller_->Type("\b\b\b\b500\r"); });
  EXPECT_EQ(Play(), 0);
  EXPECT_NE(Seen().find("You guessed it in "), std::string::npos);
}

TEST_F(TwguessTest, ALostCarrierMidGameEndsWithZeroAndLeavesTheListAsItWas) {
  const std::string list = "  4 Tries...OLD\r\n";
  drive_.Put("TWGUESS.TOP", list);
  Answer({{kContinue, "\r"}, {"Enter guess: ", "12"}});
  // The caller has typed "12" without Enter when the carrier drops, and the door must notice
  // within a second of the clock.
  clock_.At(10000, [&] { caller_->Carrier(false); });
  EXPECT_EQ(Play(), 0);
  EXPECT_GE(clock_.MonotonicMs(), 10000);
  EXPECT_LT(clock_.MonotonicMs(), 11000);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), list);
}

// A winner's entry that cannot go into the list (the sysop froze it) is told at the end, where
// the sysop reads what went wrong; the list stays as it was.
TEST_F(TwguessTest, AWinThatCannotBeSavedIsToldAndTheListKept) {
  drive_.Put("TWGUESS.TOP", "  4 Tries...OLD\r\n");
  drive_.MakeReadOnly("TWGUESS.TOP");
  Answer(
      {{kContinue, "\r"}, {"Enter guess: ", "500\r"}, {"Another? [y/n] ", "n"}, {kContinue, "\r"}});
  EXPECT_EQ(Play(), 0);
  EXPECT_NE(Seen().find("You guessed it in 1 tries!"), std::string::npos);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "  4 Tries...OLD\r\n");
  const std::vector<std::string> told = platform::TakeEndLines();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("TWGUESS.TOP"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("JANE DOE"), std::string::npos) << told[0];
}

TEST_F(TwguessTest, AListHeldForTheWholeRetryTimeIsShownFromMemoryAndKept) {
  drive_.Put("TWGUESS.TOP", "  4 Tries...OLD\r\n");
  uint16_t err = 0;
  const int held =
      testsupport::Coded(platform::dos::Open("TWGUESS.TOP", 0x12), &err);  // write, deny all
  ASSERT_GE(held, 0);
  // Other keys do not end the prompt until 45 seconds have passed.
  Answer({{kContinue, "x"}});
  clock_.At(60000, [&] { caller_->Type("y"); });
  drive_.Put("TWDOORS.DAT", DoorFile());
  GuessRun run;
  EXPECT_EQ(Run([&] {
              doorkit::StartDoor(run.door, {}, kTopFileName);
              ShowTopTen(run, false);
            }),
            0);
  testsupport::Coded(platform::dos::Close(held), &err);
  EXPECT_GE(clock_.MonotonicMs(), 60000);
  EXPECT_LT(clock_.MonotonicMs(), 61000);
  EXPECT_NE(Seen().find(std::string(kPlaceholder)), std::string::npos);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "  4 Tries...OLD\r\n");
}

}  // namespace
}  // namespace guess
