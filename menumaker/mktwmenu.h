// mktwmenu: writes the BBS's display menus, for one security level at a time, from its menu
// definition files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/about.h"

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
  bool unattended = false;  // --yes: no question, every file replaced and reported
  std::string levelText;    // the level as typed (at most 4 characters)
  int16_t level = 0;
  CycleChoice choice;
  // Larger text buffers than the standard 128 bytes keep long definition files quick.
  std::array<uint8_t, 8192> definitionBuffer, outputBuffer;
};

// Exit codes of an unattended run beside 0 (done) and a run-time error's: the command line is
// wrong (kExitUsage), or a definition file or the output directory cannot be used (kExitCannot).
constexpr int kExitCannot = 1;
using platform::kExitUsage;

// The whole program. Without arguments (others than those of an unattended run are not read) it
// asks, and every planned end has exit code 0. With "--level N --yes" it writes all menus of
// level N without a question: each file written is a report line (ReportLine), what stops it a
// line told at the end, with kExitUsage or kExitCannot.
void Run(const std::vector<std::string>& args);

}  // namespace menumaker
