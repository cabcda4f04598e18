// What each program says about itself on a Linux command line: "--help" (or "-h", or DOS's
// "/?") prints its usage text, "--version" its version line. Either one, anywhere on the command
// line, is all the run does: no switch is applied, no console is set up and no file is touched.
// No DOS switch of the programs starts with "-" or is "/?", so nothing the BBS passes is taken
// for one of them.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramAbout {
  std::string_view name;   // the program's name, e.g. "twhelp"
  std::string_view usage;  // the text of --help, ending with a line end
  bool door = false;       // the program is a door (MainOptions::door)
  // The program has an unattended run (IsUnattended), which has no screen (MainOptions::noScreen).
  bool unattended = false;
};

// The exit code of an unattended run whose command line is wrong.
constexpr int kExitUsage = 2;

// True for a command line that asks for an unattended run: one with a "--" switch ("--level N
// --yes"). No DOS switch starts with "-", and --help and --version are answered before any run.
bool IsUnattended(const std::vector<std::string>& args);

// Ends an unattended run that cannot do its work: the line is told at the end (on standard
// error), and the run halts with code.
[[noreturn]] void EndUnattended(int code, std::string line);

// "NAME (TARNWICK sysop tools) VERSION".
std::string VersionLine(std::string_view name);

// When args hold "--help" (or "-h" or "/?") or "--version", writes the usage text or the version
// line to out and returns the exit code (0, or 1 when out could not take the text). The first of
// the two wins when both are given. Returns nothing when neither is there.
std::optional<int> AnswerAbout(const ProgramAbout& about, const std::vector<std::string>& args,
                               std::FILE* out = stdout);

// The whole main() of a program: answers --help and --version, else runs body with the
// arguments through RunMain, which tells its failures under the program's name.
int ProgramMain(const ProgramAbout& about, int argc, char** argv,
                const std::function<void(const std::vector<std::string>&)>& body);

}  // namespace platform
