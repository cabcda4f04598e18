// twsyscfg: the sysop's editor for "TWSYSTEM.DAT" in the current directory. Without arguments it
// shows the main menu with its four screens (command line help, toggle switches, numeric values,
// sysop data), each writing the record back when it is left after a change; with arguments it
// applies the command-line switches, writes the record and ends without menus.
#pragma once

#include <string>
#include <vector>

#include "bbsdata/recordfile.h"

namespace syscfg {

// The whole program; ends through platform::Halt or by returning (exit code 0).
void Run(const std::vector<std::string>& args);

// Ends the run when a write of the record failed: a file that could not be opened or a record
// another node holds locked with the write error screen ("An error has occurred writing
// TWSYSTEM.DAT!") and exit code 1, a failed write with its run-time error. Returns otherwise.
void EndUnlessWritten(const bbsdata::WriteResult& w);

// The start-up banner as built from its scrambled lines, in the order they are built.
std::vector<std::string> BannerLines();

}  // namespace syscfg
