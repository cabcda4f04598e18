#include "guess/twguess.h"

#include <string>
#include <vector>

#include "platform/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  guess::GuessRun run;  // outlives the run: the exit procedures close its files
  return plat::RunMain([&] { guess::Twguess(run, args); });
}
