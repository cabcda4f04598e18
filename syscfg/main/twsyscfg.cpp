// twsyscfg: edits the BBS-wide record "TWSYSTEM.DAT" in the current directory.
#include <string>
#include <vector>

#include "platform/program.h"
#include "syscfg/editor.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return plat::RunMain([&] { twsyscfg::Run(args); });
}
