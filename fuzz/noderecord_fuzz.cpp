// "TWNODE.DAT" as a BBS, another tool or a damaged disk may have left it. The input is the file;
// its second, third and fourth 256 bytes also serve as the editor's record and another node's.
#include "bbsdata/noderecord.h"
#include "fuzz/recordcheck.h"

using namespace bbsdata;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4 * kNodeRecordSize + 16) return -1;
  twfuzz::CheckRecordFile<NodeRecord>(kNodeFileName, data, size, kNodeFields, MergeNodeRecord);
  return 0;
}
