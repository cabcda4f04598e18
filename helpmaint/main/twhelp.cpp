// twhelp: the help file maintainer.
#include "helpmaint/twhelp.h"

#include "platform/about.h"

namespace {

// The raw string keeps its line breaks and spacing exactly as typed, so long lines have to be
// wrapped by hand.
constexpr platform::ProgramAbout kAbout{"twhelp", R"(Usage: twhelp
Maintains the BBS help file TARNWICK.HLP in the current directory: pages through its topics,
shows any of them, adds topics and rewrites existing ones with a six-line editor. It takes no
switches.

Files:
  TARNWICK.HLP  read and written: one record of six text lines per help topic; created empty
                when missing

Exit codes:
  0  every planned end, also a help file that can be neither opened nor created
  N  "Runtime error N": a record could not be read or written
)"};

}  // namespace

int main(int argc, char** argv) {
  // Run is handed over, not called here; its arguments and the exit code pass through ProgramMain.
  return platform::ProgramMain(kAbout, argc, argv, helpmaint::Run);
}
