// Test helper: holds a file open with all access by others denied, as a BBS node in the middle of
// a write would, for a number of seconds.
//   holdnodefile <host directory> <DOS file name> <seconds>
// Writes "held" and a line end on standard output once the file is open, then sleeps, closes the
// file and ends with 0; 2 when the file could not be opened.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/dos/dosfs.h"
#include "testsupport/coded.h"
#include "testsupport/toolstart.h"

int main(int argc, char** argv) {
  if (!testsupport::StartTool("holdnodefile", "DIR NAME SECONDS", argc == 4, argv)) return 2;
  uint16_t err = 0;
  const uint8_t kReadWriteDenyAll = 0x12;
  const int handle = testsupport::Coded(platform::dos::Open(argv[2], kReadWriteDenyAll), &err);
  if (handle < 0) {
    std::fprintf(stderr, "holdnodefile: open failed with DOS error %u\n", err);
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const long ms = std::atol(argv[3]) * 1000L;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  testsupport::Coded(platform::dos::Close(handle), &err);
  return 0;
}
