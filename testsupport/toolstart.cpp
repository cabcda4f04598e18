/*
 * Checks a helper program's command line, then maps drive C:; argsFit must be false when argv[1]
 * is missing, because argv[1] is read right after that test.
 */
#include "testsupport/toolstart.h"

#include <cstdio>
#include <string>

#include "platform/dos/dosfs.h"

namespace testsupport {

bool StartTool(const char* name, const char* args, bool argsFit, char** argv) {
  if (!argsFit) {
    std::fprintf(stderr, "usage: %s %s\n", name, args);
    return false;
  }
  if (const auto mapped = platform::dos::ConfigureDrives(std::string("C=") + argv[1]); !mapped) {
    std::fprintf(stderr, "%s: %s\n", name, mapped.reason.c_str());
    return false;
  }
  return true;
}

}  // namespace testsupport
