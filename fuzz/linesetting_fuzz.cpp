// A COM port's line setting as a sysop (or a launcher's environment) may spell it: taking it
// apart never crashes, a refused setting says why, and an accepted one names a usable line.
#include <string>

#include "fuzz/fuzzscratch.h"
#include "platform/serial/linesetting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return -1;
  using platform::serial::LineChoice;
  const std::string setting(reinterpret_cast<const char*>(data), size);
  const LineChoice c = platform::serial::ParseLineSetting(setting);
  switch (c.kind) {
    case LineChoice::Kind::kBad:
      FUZZ_CHECK(!c.error.empty());
      break;
    case LineChoice::Kind::kFd:
      FUZZ_CHECK(c.fd >= 0);
      break;
    case LineChoice::Kind::kListen:
      FUZZ_CHECK(c.telnet);
      FUZZ_CHECK(!c.address.empty());
      FUZZ_CHECK(c.waitSeconds >= 0);
      break;
    case LineChoice::Kind::kDevice:
    case LineChoice::Kind::kPty:
      FUZZ_CHECK(!c.path.empty());
      break;
    case LineChoice::Kind::kNone:
    case LineChoice::Kind::kStdio:
      break;
  }
  // The same text taken apart again gives the same line.
  const LineChoice again = platform::serial::ParseLineSetting(setting);
  FUZZ_CHECK(again.kind == c.kind && again.path == c.path && again.fd == c.fd &&
             again.port == c.port && again.telnet == c.telnet);
  return 0;
}
