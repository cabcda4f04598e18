// Adds records to "TARNWICK.HLP" as fast as it can, the way the maintainer adds one:
// hlpadder <host directory> <name> <count>. Record i holds "<name> <i>" on its first line.
// It starts adding when its standard input ends, so that several start at the same moment.
// Exit code 0 when every add reported success.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "helpmaint/helpfile.h"
#include "testsupport/toolstart.h"

int main(int argc, char** argv) {
  if (!testsupport::StartTool("hlpadder", "DIR NAME COUNT", argc == 4, argv)) return 2;
  platform::RecordFile file;
  const auto opened = helpmaint::OpenHelpFile(file);
  if (opened.value != helpmaint::HelpFileAccess::kReadWrite) {
    std::fprintf(stderr, "hlpadder: cannot open the help file (%d)\n", opened.error);
    return 1;
  }
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    helpmaint::HelpRecord rec{};
    helpmaint::SetLineText(rec.line1, std::string(argv[2]) + " " + std::to_string(i));
    const auto added = helpmaint::AppendHelpRecord(file, rec);
    if (added.value < 0) {
      std::fprintf(stderr, "hlpadder: add %d failed (%d)\n", i, added.error);
      return 1;
    }
  }
  return 0;
}
