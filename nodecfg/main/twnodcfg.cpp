// twnodcfg: the node configuration editor.
#include "nodecfg/twnodcfg.h"

#include "platform/about.h"

namespace {

// The raw string keeps line breaks and column alignment exactly as typed, so a comment placed
// between its delimiters would become part of the text. The switches, retry time and exit codes it
// states are plain prose: a change to the editor's behaviour has to be repeated here by hand.
constexpr platform::ProgramAbout kAbout{"twnodcfg", R"(Usage: twnodcfg [SWITCH...]
Edits the node record TWNODE.DAT in the current directory: toggle switches, modem and serial
port, file paths and node values. Without arguments it shows its menus; with any argument it
applies the switches, writes the record back and ends without menus. A missing TWNODE.DAT is
offered for creation, with the directories WORK, DISPLAY, EXTNOD1 and MESSAGE below the
current directory as its paths.

Switches (upper or lower case; an argument that is none of them is ignored):
  /Bn        the minimum connection rate a caller needs, e.g. /B2400
  /C+  /C-   page (chat) bell on / off
  /F+  /F-   new-file statistics on / off
  /L+  /L-   printer on / off
  /M+  /M-   new-message statistics on / off
  /P+  /P-   private / public BBS
  /S+  /S-   second password required / not required
  /Un        upload time compensation n to 1, e.g. /U1.5

Files:
  TWNODE.DAT  read and written (256 bytes, shared with the BBS; while another node holds it
              the editor tries again for up to 10 seconds)

Exit codes:
  0  the menus were left with Q or ESC, or the switches were applied and written
  1  creating a missing TWNODE.DAT was declined, the record could not be read, or a run with
     switches could not write it
)"};

}  // namespace

// Run is passed as a function, not called here, so ProgramMain decides when the editor starts. Its
// return value becomes the process's exit code.
int main(int argc, char** argv) {
  return platform::ProgramMain(kAbout, argc, argv, nodecfg::Run);
}
