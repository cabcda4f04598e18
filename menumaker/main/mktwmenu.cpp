// mktwmenu: the menu maker.
#include "menumaker/mktwmenu.h"

#include "platform/about.h"

namespace {

// The menu definition names, output prefixes and extensions in this text repeat what Info() and
// OutputFileName() in menudefs.cpp hold, so a change there needs the same change here. The raw
// string keeps its line breaks and blanks exactly as typed.
constexpr platform::ProgramAbout kAbout{"mktwmenu", R"(Usage: mktwmenu
Writes the display menus that the BBS shows its callers, from the menu definition files in the
current directory. For each security level the sysop names it writes one file per menu and
rendition, holding only the entries a caller of that level may use: CLR (text with ANSI
colours), BBS (code page 437 box graphics) and RIP (RIPscrip graphics). It takes no switches.

Files:
  TWMAIN.MNU TWFILE.MNU TWMSG.MNU      menu definitions, read (all three are needed)
  TWSYSOP.MNU TWDOOR.MNU TWORDER.MNU   menu definitions, read when present
  TWNODE.DAT    read only: the menus go to its display files path, else to its work files
                path; without it the program asks where to write them
  MAINn FILEn MSGn SOPn TWDRn TWORDn with .CLR .BBS .RIP, for level n: written; an existing
                file is replaced only when the sysop says so

Exit codes:
  0  every planned end, also a missing definition file or an unusable output directory
  N  "Runtime error N": a file could not be read or written
)"};

}  // namespace

// The menu maker's work is passed in as a callback, and what ProgramMain returns becomes the exit
// code of the process.
int main(int argc, char** argv) {
  return platform::ProgramMain(kAbout, argc, argv, menumaker::Run);
}
