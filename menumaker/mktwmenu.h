// mktwmenu: writes the BBS's display menus, for one security level at a time, from its menu
// definition files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace menumaker {

// The choices of one cycle.
struct CycleChoice {
  bool clr = false;
  bool bbs = false;
  bool rip = false;
  bool sectionMenus = true;
  bool doorMenu = false;
  bool orderMenu = false;
  bool cancelled = false;
};

// The state of one run.
struct MenuMakerState {
  std::string startDir;   // current directory at start, with one trailing "\"
  std::string outputDir;  // where the display files go
  bool sysopMenuExists = false;
  bool doorMenuExists = false;
  bool orderMenuExists = false;
  std::string levelText;  // the level as typed (at most 4 characters)
  int16_t level = 0;
  CycleChoice choice;
  // Larger text buffers than the standard 128 bytes keep long definition files quick.
  std::array<uint8_t, 8192> definitionBuffer, outputBuffer;
};

// The whole program. It takes no arguments; every planned end has exit code 0.
void Run(const std::vector<std::string>& args);

}  // namespace menumaker
