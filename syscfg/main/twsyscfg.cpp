// twsyscfg: edits the BBS-wide record "TWSYSTEM.DAT" in the current directory.
#include "syscfg/twsyscfg.h"

#include <string>
#include <vector>

#include "platform/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return plat::RunMain([&] { syscfg::Run(args); });
}
