// twnodcfg: the sysop's editor for the node record "TWNODE.DAT" in the current directory.
// Without arguments it shows the menus; with arguments it applies the command-line switches,
// writes the record and ends (exit code 0 when the record was written, else 1).
#pragma once

#include <string>
#include <vector>

namespace nodecfg {

// The whole program run; ends through platform::Halt with the exit code.
void Run(const std::vector<std::string>& args);

// The three banner lines as rebuilt at start-up, in the order they are built.
std::vector<std::string> BannerLines();

}  // namespace nodecfg
