// mktwmenu: the menu maker.
#include "menumaker/mktwmenu.h"

#include <string>
#include <vector>

#include "platform/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return plat::RunMain([&] { menumaker::Run(args); });
}
