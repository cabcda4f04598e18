#include "guess/twguess.h"

#include <random>

#include "doorkit/sharedretry.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/lineeditor.h"
#include "toolkit/runstate.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace guess {

namespace {

constexpr int kFileNotFound = 2;
constexpr int32_t kEnterWaitSeconds = 45;
// Four digits keep a guess at 9999 or less, so std::stoi cannot overflow; if 12345 is typed, the
// guess is 1234.
constexpr size_t kMaxGuessDigits = 4;

// The box lines of the banner and the rules, double-lined, 45 characters wide.
std::string BoxTop() {
  return "\xC9" + std::string(43, '\xCD') + "\xBB";
}
std::string BoxBottom() {
  return "\xC8" + std::string(43, '\xCD') + "\xBC";
}
// The text is cut or padded to 43 characters, so with its two borders the line is as wide as the
// top and bottom.
std::string BoxLine(std::string_view text) {
  std::string inner(text.substr(0, 43));
  inner.resize(43, ' ');
  return "\xBA" + inner + "\xBA";
}

uint16_t RandomNumber() {
  platform::Clock& clock = platform::GetClock();
  const platform::DateTime now = clock.Now();
  // Each call seeds a new generator from the millisecond counter mixed with the time of day in
  // hundredths; 01:02:03.04 gives 372304 for the second part. Both ends of the range can come up.
  std::mt19937 gen(static_cast<uint32_t>(clock.MonotonicMs()) ^
                   static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                         now.hundredths));
  return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 999)(gen));
}

uint8_t UpKey(uint8_t k) {
  return static_cast<uint8_t>(toolkit::UpCase(static_cast<char>(k)));
}

// The door's screens (the caller's and the local one) as the line editor writes to them.
class DoorLine final : public toolkit::LineScreen {
 public:
  explicit DoorLine(doorkit::DoorConsole& dc) : dc_(dc) {}
  void Write(std::string_view text) override { dc_.Write(text); }

 private:
  doorkit::DoorConsole& dc_;
};

// The digits of a guess: at most four are kept, but every digit typed is echoed.
constexpr toolkit::LinePolicy kGuessPolicy{
    .maxLength = kMaxGuessDigits, .only = "0123456789", .echoPastLimit = true};

// The game in progress: the number to find, the digits typed for the guess, when it began.
struct Game {
  explicit Game(doorkit::DoorConsole& dc) : line(dc), guess(kGuessPolicy, line) {}
  uint16_t secret = 0;
  DoorLine line;
  toolkit::LineEditor guess;
  int32_t start = 0;
};

// One waiting key during a game; run.guessed when it won the game.
void HandleGuessKey(GuessRun& run, Game& game) {
  doorkit::DoorConsole& dc = run.door.console;
  const uint8_t key = dc.GetKey();
  if (key == platform::key::kEsc) platform::Halt(doorkit::kExitToBbs);
  if (game.guess.Take({false, key}) == toolkit::LineEnd::kEnter) {
    ++run.tries;
    const std::string& digits = game.guess.text();
    const int guess = digits.empty() ? 0 : std::stoi(digits);
    dc.NewLine();
    if (guess == game.secret) {
      dc.WriteLn("You guessed it in " + toolkit::IntToText(run.tries) + " tries!");
      run.guessed = true;
      return;
    }
    dc.WriteLn("You have " +
               toolkit::IntToText(kGameSeconds - doorkit::ElapsedSeconds(game.start)) +
               " seconds left!");
    if (run.tries > 1) dc.WriteLn("You have made " + toolkit::IntToText(run.tries) + " tries!");
    dc.WriteLn(guess < game.secret ? "Too low!" : "Too high!");
    dc.NewLine();
    dc.Write("Enter guess: ");
    game.guess.Clear();
  }
}

}  // namespace

void ShowBanner(doorkit::DoorConsole& dc) {
  dc.WriteLn(BoxTop());
  dc.WriteLn(BoxLine("    >>>>>>>   GUESS A NUMBER   <<<<<<<<    "));
  dc.WriteLn(BoxLine("               Version 2.0                 "));
  dc.WriteLn(BoxLine("  A small game that shows how a door runs  "));
  dc.WriteLn(BoxLine("  beside TARNWICK and how the sysop can    "));
  dc.WriteLn(BoxLine("  set up the BBS menus that start it.      "));
  dc.WriteLn(BoxLine("  (c) 2026 the TARNWICK tools authors      "));
  dc.WriteLn(BoxBottom());
}

void PlayGame(GuessRun& run) {
  doorkit::DoorConsole& dc = run.door.console;
  run.tries = 0;
  run.guessed = false;
  Game game(dc);
  game.secret = static_cast<uint16_t>((run.pickNumber ? run.pickNumber() : RandomNumber()) % 1000);
  game.start = platform::SecondsOfDay();
  dc.Write("Enter guess: ");
  for (;;) {
    if (dc.KeyWaiting()) {
      HandleGuessKey(run, game);
      if (run.guessed) break;
    }
    if (doorkit::ElapsedSeconds(game.start) >= kGameSeconds) break;
    if (!dc.KeyWaiting()) dc.WaitForInput(doorkit::MsUntilElapsed(game.start, kGameSeconds));
    dc.CheckCarrier();
  }
  if (!run.guessed) {
    dc.NewLine();
    dc.WriteLn("Sorry, you ran out of time!");
    dc.WriteLn("The correct number was " + toolkit::IntToText(game.secret) + "!");
    run.tries = kTimedOutTries;
    dc.NewLine();
  }
}

void ShowTopTen(GuessRun& run, bool newEntry) {
  doorkit::DoorConsole& dc = run.door.console;
  toolkit::SharedTextFile& file = run.door.dataFile;
  if (!newEntry) run.table = PlaceholderTable();
  if (newEntry) {
    // The caller is shown the list as the file has it; the sysop learns why the game is not there.
    const TopEntry& entry = run.table[kTopEntries - 1];
    const SaveResult saved = SaveEntry(kTopFileName, entry);
    if (saved == SaveResult::kBusy || saved == SaveResult::kFailed)
      platform::TellAtEnd(std::string(kTopFileName) +
                          (saved == SaveResult::kBusy
                               ? ": held by another program for the whole retry time"
                               : ": cannot be written (read-only, a read-only drive, or a failed "
                                 "write)") +
                          "; the game was not entered: " + toolkit::Trim(entry.text));
  }

  const int code = doorkit::ResetRetrying(file);
  if (code == kFileNotFound) {
    // Only a missing list is created, and only while it is still missing; one that could not be
    // read is left as it is.
    if (!CreateListIfMissing(kTopFileName)) return;
  } else if (code == 0) {
    std::string line;
    bool atEnd = false;
    for (int i = 0; i < kTopEntries; ++i) {
      if (!doorkit::EofRetrying(file, atEnd) || atEnd) break;
      if (!doorkit::ReadLnRetrying(file, line)) break;
      run.table[i].text = CleanLine(line);
    }
    toolkit::CloseQuietly(file);  // lines beyond the tenth are not part of the list
  }

  dc.WriteLn(">>>>>>>>>>>>>> TOP TEN SCORES <<<<<<<<<<<<<<<");
  for (TopEntry& e : run.table) {
    dc.WriteLn(e.text);
    e.score = ScoreOf(e.text);
  }
  // Keys typed before the prompt are dropped before it is written: an Enter the caller types as
  // soon as the prompt shows must not be thrown away with them.
  dc.FlushInput();
  dc.Write("     Press your ENTER key to continue ");
  const int32_t asked = platform::SecondsOfDay();
  for (;;) {
    const uint8_t k = UpKey(dc.GetKey());
    if (k == platform::key::kEnter || doorkit::ElapsedSeconds(asked) > kEnterWaitSeconds) break;
  }
  dc.NewLine();
}

void EnterTopTen(GuessRun& run) {
  doorkit::DoorConsole& dc = run.door.console;
  // This tests the list as last shown. SaveEntry tests again on the file itself, since another
  // node may have entered better games by then.
  if (!Qualifies(run.table, run.tries)) {
    ShowTopTen(run, false);
    return;
  }
  dc.NewLine();
  dc.WriteLn("CONGRATULATIONS... You have entered the TOP TEN WINNERS!");
  // The last slot is only how the entry reaches ShowTopTen, which hands it to SaveEntry; its real
  // place comes from the sort made there.
  run.table[kTopEntries - 1] = MakeEntry(run.tries, run.door.info.userName);
  ShowTopTen(run, true);
}

void Twguess(GuessRun& run, const std::vector<std::string>& args) {
  doorkit::StartDoor(run.door, args, kTopFileName);
  ClearAfterKilledSaves(kTopFileName);
  doorkit::DoorConsole& dc = run.door.console;
  dc.ShowStatusLine();
  ShowBanner(dc);
  dc.WriteLn(BoxTop());
  dc.WriteLn(BoxLine("      The object of this game is to        "));
  dc.WriteLn(BoxLine("      guess the correct number between     "));
  dc.WriteLn(BoxLine("      0 and 1000 in 30 seconds.            "));
  dc.WriteLn(BoxBottom());
  ShowTopTen(run, false);
  dc.NewLine();
  dc.NewLine();
  uint8_t answer = 0;
  do {
    PlayGame(run);
    dc.Write("Another? [y/n] ");
    do {
      answer = UpKey(dc.GetKey());
    } while (answer != 'Y' && answer != 'N');
    dc.NewLine();
  } while (answer != 'N');
  EnterTopTen(run);
  ShowBanner(dc);
  if (run.door.doorFileName == doorkit::kDoorFileNames[0])
    dc.WriteLn("Returning to TARNWICK, please stand by...");
}

void Run(const std::vector<std::string>& args) {
  Twguess(toolkit::MakeRunState<GuessRun>(), args);
}

}  // namespace guess
