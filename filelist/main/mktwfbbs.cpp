// mktwfbbs: the file-listing maker.
#include "filelist/lister.h"
#include "platform/about.h"

namespace {

// The raw string is stored exactly as typed, so the line breaks, the indents and the quotes round
// "Runtime error N" are part of the usage text. A closing parenthesis directly followed by a
// double quote would end it early.
constexpr platform::ProgramAbout kAbout{"mktwfbbs", R"(Usage: mktwfbbs
Builds and checks the file listings of the BBS's file areas (TWFAREA.DAT in the current
directory): for the area chosen, lists its files with size, date and a description taken
from the archive's FILE_ID.DIZ or typed, and after appending offers to check the listing
against the disk and purge entries whose files are gone. It takes no switches.

Files:
  TWNODE.DAT    read: the work and display files directories
  TWSYSTEM.DAT  read from the work files directory: description lines and conversion
  TWFAREA.DAT   read: the file areas
  TWFILES.BBS   written in a disk area's directory; TWFILES.n in the display files
                directory for CD-ROM area n

Environment:
  TWDRIVES      DOS drives as host directories, e.g. C=/srv/bbs;D=/mnt/cdrom:ro
  TWDIZ=all     FILE_ID.DIZ from every archive kind, recognised by content

Exit codes:
  0  every planned end, also a record that cannot be read and a missing area directory
  1  the start directory could not be made current again
  N  "Runtime error N": a listing could not be created or written
)"};

}  // namespace

int main(int argc, char** argv) {
  // The environment is read once, before ProgramMain is entered. The lambda holds diz by
  // reference, which works because diz lives in main's frame for the whole call.
  const filelist::DizOptions diz = filelist::DizOptionsFromEnvironment();
  return platform::ProgramMain(
      kAbout, argc, argv, [&](const std::vector<std::string>&) { filelist::RunFileLister(diz); });
}
