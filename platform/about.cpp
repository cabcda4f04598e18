/*
 * Gives the programs a common start. ProgramMain collects the arguments and lets AnswerAbout deal
 * with a request for help or version; only when there is none does it hand the program's body to
 * RunMain, with options taken from ProgramAbout. Unattended runs are recognised by their "--"
 * switches and can end early through EndUnattended.
 */
#include "platform/about.h"

#include <algorithm>
#include <utility>

#include "platform/program.h"
#include "platform/runtime.h"

#ifndef TW_VERSION
#error "TW_VERSION is set by the build"
#endif

namespace platform {
namespace {

// What every program has in common, after its own text.
constexpr std::string_view kCommonUsage = R"(
Settings read from the environment:
  TWDRIVES  the host directory of each DOS drive, e.g. "C=/srv/bbs;D=/mnt/files"; without it
            drive C: is the directory the program starts in, and that is the current directory
  TERM      the terminal; one that cannot place the cursor gets plain lines instead
  LC_ALL, LC_CTYPE, LANG  a UTF-8 character set shows the PC's line graphics as they are

Without a terminal (standard input or output redirected) the screen is written to standard
output as plain lines and keys are read from standard input, so that a script can drive the
program. An I/O failure that the program does not report on its screen ends it with "Runtime
error N" and exit code N, and a line on standard error names the file and the reason.
)";

// A door's last part (its own text names its line settings and TWDRIVES): what it tells never
// goes where its caller could read it.
constexpr std::string_view kDoorUsage = R"(
Also read from the environment:
  TWLOG     a file to which the door appends what went wrong (which file, and why); without it
            such lines go to the controlling terminal when that is not the caller's line, and
            never to the caller
  TERM      the local terminal; one that cannot show the screen gets plain lines, and the local
            terminal never ends the door
)";

constexpr std::string_view kAboutOptions = R"(
  --help, -h, /?  show this text and end
  --version       show the version and end
)";

// How Linux and DOS users ask for the usage text.
bool AsksForHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h" || arg == "/?";
}

}  // namespace

// One argument starting with "--" anywhere is enough. "--help" would match as well, so AnswerAbout
// has to come first, as it does in ProgramMain.
bool IsUnattended(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a.starts_with("--"); });
}

void EndUnattended(int code, std::string line) {
  // The line is handed over before Halt, since nothing after Halt runs.
  TellAtEnd(std::move(line));
  Halt(code);
}

std::string VersionLine(std::string_view name) {
  std::string line(name);
  line += " (TARNWICK sysop tools) ";
  line += TW_VERSION;
  return line;
}

std::optional<int> AnswerAbout(const ProgramAbout& about, const std::vector<std::string>& args,
                               std::FILE* out) {
  // Arguments are taken from left to right and unknown ones are skipped, so "/X --version --help"
  // prints the version line alone.
  for (const std::string& arg : args) {
    std::string text;
    if (AsksForHelp(arg))
      text = std::string(about.usage) + std::string(about.door ? kDoorUsage : kCommonUsage) +
             std::string(kAboutOptions);
    else if (arg == "--version")
      text = VersionLine(about.name) + "\n";
    else
      continue;
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The flush comes first in the test so that it happens even after a short write. It is needed
    // because fwrite may only have filled the buffer: a full disk can show up as late as here.
    return std::fflush(out) == 0 && ok ? 0 : 1;
  }
  return std::nullopt;
}

int ProgramMain(const ProgramAbout& about, int argc, char** argv,
                const std::function<void(const std::vector<std::string>&)>& body) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto code = AnswerAbout(about, args)) return *code;
  // Both conditions count: a program that does not declare an unattended run keeps its screen even
  // when an argument starts with "--".
  const bool noScreen = about.unattended && IsUnattended(args);
  return RunMain([&] { body(args); }, MainOptions{about.name, about.door, noScreen});
}

}  // namespace platform
