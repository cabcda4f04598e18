// mktwfbbs: the file-listing maker.
#include "filelist/lister.h"
#include "platform/about.h"

namespace {

constexpr platform::ProgramAbout kAbout{"mktwfbbs", R"(Usage: mktwfbbs
       mktwfbbs --area N|all [--new|--append] [--date file|today] [--purge] --yes
Builds and checks the file listings of the BBS's file areas (TWFAREA.DAT in the current
directory): for the area chosen, lists its files with size, date and a description taken
from the archive's FILE_ID.DIZ or typed, and after appending offers to check the listing
against the disk and purge entries whose files are gone.

Unattended (cron, scripts): no screen, no question; descriptions only from FILE_ID.DIZ (a file
without one is not listed and is named on standard error), every other file added.
  --area N|all         the area to list, or every area in turn
  --new                make the listing afresh (header and entries)
  --append             add the files not yet listed (the default when a listing exists); the
                       listing is then checked against the disk
  --date file|today    the date an entry shows: the file's (the default) or today's
  --purge              the check drops entries whose file is gone (without it they are named
                       on standard error and kept)
  --yes                needed with --area: it answers the program's questions
  What was done is a line each on standard output; what went wrong, on standard error.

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
  0  every planned end, also a record that cannot be read and a missing area directory; in an
     unattended run: every area done
  1  the start directory could not be made current again; unattended: a record could not be
     read or an area could not be done (a missing directory, a listing that cannot be
     checked); also the end by SIGHUP or SIGTERM
  2  unattended: the command line is wrong
  N  "Runtime error N": a listing could not be created or written
)",
                                        false, true};

}  // namespace

int main(int argc, char** argv) {
  // The callable below holds this by reference, which is sound because it lives in main's frame
  // until ProgramMain has returned.
  const filelist::DizOptions diz = filelist::DizOptionsFromEnvironment();
  return platform::ProgramMain(kAbout, argc, argv, [&](const std::vector<std::string>& args) {
    // Only the unattended run is handed the arguments; the other asks the sysop for its choices.
    // Neither returns a value, so a run that has to set its own exit code does so through
    // platform::Halt.
    if (platform::IsUnattended(args))
      filelist::RunUnattendedLister(diz, args);
    else
      filelist::RunFileLister(diz);
  });
}
