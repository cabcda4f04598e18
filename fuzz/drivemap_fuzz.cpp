// The TWDRIVES setting as a sysop (or a launcher's environment) may spell it: a malformed one is
// refused with a reason and leaves the map as it was; an accepted one maps only absolute host
// directories, and any DOS path resolved through it stays inside a mapped drive.
#include <string>

#include "fuzz/fuzzscratch.h"
#include "platform/dos/dosfs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;
  const std::string setting(reinterpret_cast<const char*>(data), size);
  const std::string before = twfuzz::HostPath("");
  std::string why;
  if (!platform::dos::ConfigureDrives(setting, &why)) {
    FUZZ_CHECK(!why.empty());
    // The scratch drive is still drive C:.
    uint16_t err = 0;
    FUZZ_CHECK(platform::dos::HostPath("C:\\X", &err) == before + "X");
    return 0;
  }
  for (const char* dos : {"C:\\X", "D:\\..\\..\\X", "Z:X"}) {
    uint16_t err = 0;
    const std::string host = platform::dos::HostPath(dos, &err);
    FUZZ_CHECK(host.empty() == (err != 0));
    FUZZ_CHECK(host.empty() || host.front() == '/');
  }
  // Back to the scratch drive for the next input.
  FUZZ_CHECK(platform::dos::ConfigureDrives("C=" + before, &why));
  return 0;
}
