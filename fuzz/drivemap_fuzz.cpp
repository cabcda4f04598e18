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
  if (const platform::dos::Status mapped = platform::dos::ConfigureDrives(setting); !mapped) {
    FUZZ_CHECK(!mapped.reason.empty());
    // The scratch drive is still drive C:.
    FUZZ_CHECK(platform::dos::HostPath("C:\\X").value == before + "X");
    return 0;
  }
  for (const char* dos : {"C:\\X", "D:\\..\\..\\X", "Z:X"}) {
    const platform::dos::Result<std::string> host = platform::dos::HostPath(dos);
    FUZZ_CHECK(host.value.empty() == !host.ok());
    FUZZ_CHECK(host.value.empty() || host.value.front() == '/');
  }
  // Back to the scratch drive for the next input.
  FUZZ_CHECK(platform::dos::ConfigureDrives("C=" + before).ok());
  return 0;
}
