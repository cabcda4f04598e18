// twguess, the guess-a-number door: the caller has 30 seconds to find a number from 0 to 999,
// told "Too low!" or "Too high!" after each guess; the last game played may enter the top-ten
// list that all nodes share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/doorstart.h"
#include "guess/topten.h"

namespace guess {

constexpr int32_t kGameSeconds = 30;
constexpr int kTimedOutTries = 32767;

// One run of the door, made at the start of the run (toolkit::MakeRunState) and kept until after
// its exit procedures, which close its files.
struct GuessRun {
  doorkit::DoorRun door;
  TopTable table = PlaceholderTable();
  // The number to find in each game, 0..999 (a clock-seeded random number unless a test says).
  std::function<uint16_t()> pickNumber;
  // The last game.
  int tries = 0;
  bool guessed = false;
};

// The program body: makes the run's state and plays the door.
void Run(const std::vector<std::string>& args);
// The door from start-up to its end (exit code 0 unless something ended it earlier).
void Twguess(GuessRun& run, const std::vector<std::string>& args);

// The parts of the game.
void ShowBanner(doorkit::DoorConsole& dc);
void PlayGame(GuessRun& run);
void ShowTopTen(GuessRun& run, bool newEntry);
void EnterTopTen(GuessRun& run);

}  // namespace guess
