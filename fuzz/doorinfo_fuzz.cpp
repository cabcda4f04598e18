// A door information file as a BBS (or anything else) may have left it: the door reads it whole,
// every value stays within its field, and the caller's name is safe to show and store.
#include "doorkit/doorstart.h"
#include "fuzz/fuzzscratch.h"
#include "platform/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return -1;
  twfuzz::PutFile("TWDOORS.DAT", data, size);
  doorkit::DoorRun run;
  const int code = platform::RunProgram([&] {
    toolkit::AssignShared(run.doorFile, "TWDOORS.DAT");
    doorkit::ReadDoorFile(run);
  });
  FUZZ_CHECK(code == 0);  // the file is there: nothing ends the run
  FUZZ_CHECK(run.doorFile.mode == platform::TextFile::Mode::kClosed);
  const doorkit::DoorInfo& info = run.info;
  FUZZ_CHECK(info.userName.size() <= doorkit::kMaxUserName);
  for (char c : info.userName) FUZZ_CHECK(static_cast<uint8_t>(c) >= 32 && c != 127);
  FUZZ_CHECK(info.securityLevel >= 0);
  FUZZ_CHECK(info.localMode == (info.callerBaud == 0));
  return 0;
}
