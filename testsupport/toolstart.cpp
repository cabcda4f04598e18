/*
 * Checks a helper program's call and maps its drive. argsFit is tested first, because argv[1] is
 * read only once it holds.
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
  std::string why;
  if (!platform::dos::ConfigureDrives(std::string("C=") + argv[1], &why)) {
    std::fprintf(stderr, "%s: %s\n", name, why.c_str());
    return false;
  }
  return true;
}

}  // namespace testsupport
