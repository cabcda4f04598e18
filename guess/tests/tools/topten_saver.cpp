// A node that enters games into "TWGUESS.TOP", for the tests of several nodes at once: maps drive
// C: to DIR, waits for a line on stdin (the start signal, so that all nodes save at the same
// moment), then saves each NAME SCORE pair given on the command line and ends.
//   topten_saver DIR NAME SCORE [NAME SCORE ...]
#include <cstdlib>
#include <iostream>
#include <string>

#include "guess/topten.h"
#include "testsupport/toolstart.h"

int main(int argc, char** argv) {
  if (!testsupport::StartTool("topten_saver", "DIR NAME SCORE [NAME SCORE ...]",
                              argc >= 4 && argc % 2 == 0, argv))
    return 2;
  std::string go;
  std::getline(std::cin, go);
  int failed = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const guess::SaveResult r =
        guess::SaveEntry(guess::kTopFileName, guess::MakeEntry(std::atoi(argv[i + 1]), argv[i]));
    if (r == guess::SaveResult::kFailed || r == guess::SaveResult::kBusy) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
