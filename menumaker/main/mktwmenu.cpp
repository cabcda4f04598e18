// mktwmenu: the menu maker.
#include "menumaker/mktwmenu.h"

#include "platform/about.h"

namespace {

// The usage text is a raw string, so its line breaks and indentation are kept exactly as typed. It
// describes behaviour coded in menumaker/mktwmenu.cpp: RunUnattended parses the switches, so a
// change to them there needs the same change here. In the file names, n is the level text as
// typed, not its parsed value: "$A" selects level 10 but yields MAIN$A.CLR.
constexpr platform::ProgramAbout kAbout{"mktwmenu", R"(Usage: mktwmenu
       mktwmenu --level N --yes
Writes the display menus that the BBS shows its callers, from the menu definition files in the
current directory. For each security level the sysop names it writes one file per menu and
rendition, holding only the entries a caller of that level may use: CLR (text with ANSI
colours), BBS (code page 437 box graphics) and RIP (RIPscrip graphics).

Unattended (cron, scripts):
  --level N  write every menu of security level N in every rendition, replacing those there,
             where the interactive run would put them; no screen, no question
  --yes      needed with --level: it answers every question yes
  Each file written is a line on standard output; what stops the run, on standard error.

Files:
  TWMAIN.MNU TWFILE.MNU TWMSG.MNU      menu definitions, read (all three are needed)
  TWSYSOP.MNU TWDOOR.MNU TWORDER.MNU   menu definitions, read when present
  TWNODE.DAT    read only: the menus go to its display files path, else to its work files
                path; without it the program asks where to write them
  MAINn FILEn MSGn SOPn TWDRn TWORDn with .CLR .BBS .RIP, for level n: written; an existing
                file is replaced only when the sysop says so

Exit codes:
  0  every planned end, also a missing definition file or an unusable output directory; in an
     unattended run: all menus written
  1  unattended: a definition file missing or unreadable, or the output directory unusable
     (nothing written); also the end by SIGHUP or SIGTERM
  2  unattended: the command line is wrong (a switch unknown, --yes missing, a bad level)
  N  "Runtime error N": a file could not be read or written
)",
                                        false, true};

}  // namespace

int main(int argc, char** argv) {
  // Run returns only after an unattended run. The interactive path repeats Cycle without end and
  // leaves through platform::Halt or a run-time error, so cleanup placed after the call to Run
  // would be skipped there.
  return platform::ProgramMain(kAbout, argc, argv, menumaker::Run);
}
