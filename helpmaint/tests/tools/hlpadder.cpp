// Adds records to "TARNWICK.HLP" as fast as it can, the way the maintainer adds one:
// hlpadder <host directory> <name> <count> [<limit>]. Record i holds "<name> <i>" on its first
// line; with a limit, an add to a file that holds that many records already is refused.
// It starts adding when its standard input ends, so that several start at the same moment.
// Exit code 0 when every add reported success, 3 when one was refused for the limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "helpmaint/helpfile.h"
#include "testsupport/toolstart.h"

int main(int argc, char** argv) {
  if (!testsupport::StartTool("hlpadder", "DIR NAME COUNT [LIMIT]", argc == 4 || argc == 5, argv))
    return 2;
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
  const int32_t limit = argc == 5 ? std::atoi(argv[4]) : INT32_MAX;
  for (int i = 0; i < count; ++i) {
    helpmaint::HelpRecord rec{};
    helpmaint::SetLineText(rec.line1, std::string(argv[2]) + " " + std::to_string(i));
    const auto added = helpmaint::AppendHelpRecord(file, rec, limit);
    if (added.value < 0 && added.error == 0) return 3;
    if (added.value < 0) {
      std::fprintf(stderr, "hlpadder: add %d failed (%d)\n", i, added.error);
      return 1;
    }
  }
  return 0;
}
