// "TWSYSTEM.DAT" as the BBS's nodes or a damaged disk may have left it. The input is the file;
// its second, third and fourth 256 bytes also serve as the editor's record and a node's.
#include "bbsdata/systemrecord.h"
#include "fuzz/recordcheck.h"

using namespace bbsdata;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4 * kSystemRecordSize + 16) return -1;
  twfuzz::CheckRecordFile<SystemRecord>(kSystemFileName, data, size, kSystemFields,
                                        MergeSystemRecord);
  // The stored password, whatever its bytes, comes back from the scrambling unchanged.
  SystemRecord rec = twfuzz::RecordFrom<SystemRecord>(data, size, 0);
  const std::string stored = rec.dropToDosPassword();
  FUZZ_CHECK(ScrambleText(UnscrambleText(stored)) == stored);
  FUZZ_CHECK(UnscrambleText(ScrambleText(stored)) == stored);
  return 0;
}
