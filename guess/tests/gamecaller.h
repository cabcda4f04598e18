// What the tests of twguess as a real process share: their caller's door information file and a
// caller who plays one game by halving on the door's answers.
#pragma once

#include <string>

#include "testsupport/farend.h"

namespace guess {

// TWDOORS.DAT for Jane Doe at 38400 bps, security 50.
inline std::string JaneDoeDoorInfo() {
  std::string file = "1\r\nJane Doe\r\nx\r\nx\r\n38400\r\n1\r\n";
  for (int line = 7; line <= 20; ++line)
    file += line == 11 ? "50\r\n" : line == 19 ? "TRUE\r\n" : "\r\n";
  return file;
}

// Plays one game, each guess ended by enter: the number of tries, or -1.
inline int PlayByHalving(testsupport::FarEnd& caller, const std::string& enter = "\r") {
  int lo = 0, hi = 999;
  for (int tries = 1; tries <= 12; ++tries) {
    if (!caller.Expect("Enter guess: ")) return -1;
    const int guess = (lo + hi) / 2;
    caller.Type(std::to_string(guess) + enter);
    switch (caller.ExpectOneOf({"Too low!", "Too high!", "You guessed it in "})) {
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

// From the list's ENTER prompt at the start: continues, wins one game by halving and answers
// "n" to another; the number of tries, or -1 when a step did not come.
inline int WinOneGame(testsupport::FarEnd& caller, const std::string& enter = "\r") {
  if (!caller.Expect("Press your ENTER key to continue ")) return -1;
  caller.Type(enter);
  const int tries = PlayByHalving(caller, enter);
  if (tries < 0 || !caller.Expect("Another? [y/n] ")) return -1;
  caller.Type("n");
  return tries;
}

}  // namespace guess
