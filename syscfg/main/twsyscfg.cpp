// twsyscfg: edits the BBS-wide record "TWSYSTEM.DAT" in the current directory.
#include "syscfg/twsyscfg.h"

#include "platform/about.h"

namespace {

// A raw string literal, so line breaks and indentation are part of the text exactly as typed. The
// exit codes rest on code elsewhere: the 1 for a locked, short or declined file comes from the
// Halt(1) calls in syscfg/sysfile.cpp. A change there has to be carried over here by hand, since
// no compile-time check ties the two together.
constexpr platform::ProgramAbout kAbout{"twsyscfg", R"(Usage: twsyscfg [SWITCH...]
Edits the BBS-wide record TWSYSTEM.DAT in the current directory: limits, counters, the sysop's
data and switches. Without arguments it shows its menus; with any argument it applies the
switches, writes the record back and ends without menus. A missing TWSYSTEM.DAT is offered for
creation with default values.

Switches (upper or lower case; an argument that is none of them is ignored):
  /B+  /B-   new users must / need not give their birth date
  /D+  /D-   returning from a door asks / does not ask for the password
  /F+  /F-   the BBS tests its files at start-up / does not
  /On        log-ons allowed per day, e.g. /O3
  /Ln        minutes allowed per log-on (1 or more), e.g. /L60
  /P+  /P-   new users get a default file transfer protocol / do not
  /S+  /S-   scan all message conferences / only the queued ones
  /Tn        minutes allowed per day (1 or more), e.g. /T90
  /Vn        security level given for an upload ratio violation

Files:
  TWSYSTEM.DAT  read and written (256 bytes, shared with the BBS; a record another program
                holds is an error at once, without a retry)

Exit codes:
  0  the menus were left with Q or ESC, or the switches were applied and written
  1  creating a missing TWSYSTEM.DAT was declined, the file is corrupted, or the record could
     not be read or written
)"};

}  // namespace

// Only joins the text and syscfg::Run to the platform's start-up code. The twsyscfg tests call Run
// directly, so whatever is added here escapes them.
int main(int argc, char** argv) {
  return platform::ProgramMain(kAbout, argc, argv, syscfg::Run);
}
