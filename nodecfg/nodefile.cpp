#include "nodecfg/nodefile.h"

#include <array>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace twnodcfg {

namespace {

ProgramState* g_state = nullptr;

}  // namespace

int RetryWhileDenied(int retryMs, const std::function<int()>& attempt) {
  const tk::Real48 start = tk::SecondsNowReal();
  for (;;) {
    const int result = attempt();
    if (result != plat::dos::kErrAccessDenied) return result;
    if (tk::TimedOut(start, kRetrySeconds)) return result;
    plat::Delay(retryMs);
  }
}

ProgramState& State() {
  if (!g_state) g_state = new ProgramState;
  return *g_state;
}

void ResetState() {
  ProgramState& s = State();
  if (s.nodeFile.IsOpen()) s.nodeFile.Close();
  plat::IOResult();
  s.node = NodeRecord();
  s.homeDir.clear();
  s.lastResult = 0;
  s.recordRead = false;
  tk::ResetSharedFile();
}

void BindNodeFile() {
  ProgramState& s = State();
  uint16_t err = 0;
  s.homeDir = tk::EnsureTrailingBackslash(plat::dos::GetCurDir(0, &err));
  if (s.homeDir.size() > 79) s.homeDir.resize(79);
  s.nodeFile.Assign(kNodeFileName, kNodeRecordSize);
}

bool OpenNodeFile(uint8_t modeType) {
  ProgramState& s = State();
  tk::SetShareMode(modeType);
  s.lastResult = RetryWhileDenied(kOpenRetryMs, [&] {
    s.nodeFile.Reset();
    return plat::IOResult();
  });
  return s.lastResult == 0;
}

void CloseNodeFile() {
  ProgramState& s = State();
  s.nodeFile.Close();
  plat::IOResult();
  tk::SetShareMode(kModeCompatible);
}

void NodeReadError() {
  tk::ShowFileError("An error has occurred reading TWNODE.DAT!");
  CloseNodeFile();
  plat::Halt(1);
}

void ReadNodeRecord() {
  ProgramState& s = State();
  if (!OpenNodeFile(kModeReadWriteDenyNone)) NodeReadError();
  s.nodeFile.Seek(0);
  plat::CheckIo();
  // Read into a separate buffer: a short or refused read leaves the record in memory untouched.
  NodeRecord::Image buf = s.node.bytes();
  const int result = RetryWhileDenied(kReadRetryMs, [&] {
    s.nodeFile.Seek(0);
    plat::IOResult();
    s.nodeFile.Read(buf.data());
    return plat::IOResult();
  });
  s.lastResult = result;
  if (result == 0) {
    s.node = NodeRecord(buf);
    s.recordRead = true;
  } else if (result != plat::dos::kErrAccessDenied || !s.recordRead) {
    NodeReadError();
  }
  CloseNodeFile();
}

bool WriteNodeRecord() {
  ProgramState& s = State();
  if (OpenNodeFile(kModeWriteDenyAll)) {
    const int handle = s.nodeFile.handle();
    tk::LockRegion(handle, tk::RegionLock, 0, kNodeRecordSize);
    s.lastResult = RetryWhileDenied(kWriteRetryMs, [&] {
      s.nodeFile.Seek(0);
      plat::IOResult();
      s.nodeFile.Write(s.node.bytes().data());
      return plat::IOResult();
    });
    tk::LockRegion(handle, tk::RegionUnlock, 0, kNodeRecordSize);
  }
  const bool written = s.lastResult == 0;
  CloseNodeFile();
  return written;
}

void SetNodeDefaults() {
  ProgramState& s = State();
  static constexpr std::array<const char*, 4> kSubdirs = {"WORK", "DISPLAY", "EXTNOD1", "MESSAGE"};
  std::array<std::string, 4> paths;
  for (size_t i = 0; i < kSubdirs.size(); ++i) {
    std::string candidate = s.homeDir + kSubdirs[i];
    paths[i] = tk::CheckPath(candidate) ? candidate : s.homeDir;
  }
  s.node = DefaultNodeRecord({paths[0], paths[1], paths[2], paths[3], tk::DateText()});
  s.recordRead = true;
  WriteNodeRecord();
}

void EnsureNodeFile() {
  ProgramState& s = State();
  if (OpenNodeFile(kModeReadWriteDenyNone)) {
    CloseNodeFile();
    ReadNodeRecord();
    CloseNodeFile();
    return;
  }
  // Only a file that is really missing is offered for creation: an existing file that stays
  // locked, or that cannot be opened for another reason, is never truncated.
  const int why = s.lastResult;
  if (why != plat::dos::kErrFileNotFound) NodeReadError();
  if (!tk::OfferToCreate(kNodeFileName)) plat::Halt(1);
  s.nodeFile.Rewrite();
  plat::CheckIo();
  CloseNodeFile();
  SetNodeDefaults();
  WriteNodeRecord();
}

}  // namespace twnodcfg
