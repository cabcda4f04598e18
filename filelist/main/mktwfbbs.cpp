// mktwfbbs: the file-listing maker.
#include "filelist/lister.h"
#include "platform/program.h"

int main() {
  // The run state outlives the run, whose exit procedure closes its files.
  twfbbs::ListerState st;
  st.diz = twfbbs::DizOptionsFromEnvironment();
  return plat::RunMain([&] { twfbbs::RunFileLister(st); });
}
