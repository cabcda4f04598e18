// twnodcfg: the node configuration editor.
#include "nodecfg/twnodcfg.h"

#include <string>
#include <vector>

#include "platform/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return plat::RunMain([&] { nodecfg::Run(args); });
}
