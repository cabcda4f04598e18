#include "nodecfg/nodefile.h"

#include <array>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace nodecfg {

namespace {

// The read error screen and exit code 1.
[[noreturn]] void NodeReadError() {
  toolkit::ShowFileError("An error has occurred reading TWNODE.DAT!");
  platform::Halt(1);
}

// Reads with read/write access, as the BBS's own nodes do.
constexpr bbsdata::ReadOptions kReadOptions{toolkit::kModeReadWriteDenyNone,
                                            bbsdata::kNodeEditorRetry};

// Reads record 0 into the record in memory; the open's and the read's results.
bbsdata::ReadResult ReadIntoMemory(NodeEditor& s) {
  const bbsdata::ReadResult r = bbsdata::ReadNodeRecord(s.node, kReadOptions);
  s.lastResult = r.open != 0 ? r.open : r.read;
  if (r.ok()) {
    s.recordRead = true;
    s.base = s.node;
  }
  return r;
}

// A read that failed: a record refused for 10 seconds keeps the record read before; anything
// else is the read error.
void CheckRead(const NodeEditor& s, const bbsdata::ReadResult& r) {
  if (r.open != 0) NodeReadError();
  if (r.read != 0 && (r.read != platform::dos::kErrAccessDenied || !s.recordRead)) NodeReadError();
}

// Fills the record with the defaults of a new file (directories under the home directory when
// they exist; today's date).
void SetNodeDefaults(NodeEditor& s) {
  static constexpr std::array<const char*, 4> kSubdirs = {"WORK", "DISPLAY", "EXTNOD1", "MESSAGE"};
  std::array<std::string, 4> paths;
  for (size_t i = 0; i < kSubdirs.size(); ++i) {
    std::string candidate = s.homeDir + kSubdirs[i];
    paths[i] = toolkit::CheckPath(candidate) ? candidate : s.homeDir;
  }
  s.node =
      bbsdata::DefaultNodeRecord({paths[0], paths[1], paths[2], paths[3], toolkit::DateText()});
  s.recordRead = true;
}

}  // namespace

void TakeHomeDir(NodeEditor& s) {
  s.homeDir = toolkit::EnsureTrailingBackslash(platform::dos::GetCurDir(0).value);
  if (s.homeDir.size() > 79) s.homeDir.resize(79);
}

void ReadNodeRecord(NodeEditor& s) {
  CheckRead(s, ReadIntoMemory(s));
}

bbsdata::WriteResult WriteNodeRecord(NodeEditor& s) {
  bbsdata::WriteOptions options;
  options.modeType = toolkit::kModeWriteDenyAll;
  options.retry = bbsdata::kNodeEditorRetry;
  options.mergeWithDisk = bbsdata::MergeStep(s.node, s.base, bbsdata::MergeNodeRecord);
  const bbsdata::WriteResult w =
      bbsdata::WriteRecordFile(bbsdata::kNodeFileName, s.node.bytes(), options);
  s.lastResult = w.code;
  if (w.ok()) s.base = s.node;
  return w;
}

void EnsureNodeFile(NodeEditor& s) {
  const bbsdata::ReadResult r = ReadIntoMemory(s);
  // Only a file that is really missing is offered for creation: an existing file that stays
  // locked, or that cannot be opened for another reason, is never truncated.
  if (r.open != platform::dos::kErrFileNotFound) return CheckRead(s, r);
  if (!toolkit::OfferToCreate(bbsdata::kNodeFileName)) platform::Halt(1);
  SetNodeDefaults(s);
  if (const int err = bbsdata::CreateRecordFile(bbsdata::kNodeFileName, s.node.bytes()))
    platform::RunError(err);
  s.base = s.node;
}

}  // namespace nodecfg
