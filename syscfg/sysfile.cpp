#include "syscfg/sysfile.h"

#include <string>

#include "platform/console/console.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace syscfg {
namespace {

constexpr bbsdata::ReadOptions kReadOptions{toolkit::kModeReadWriteDenyNone, bbsdata::kNoRetry};

[[noreturn]] void FileError(std::string_view message) {
  toolkit::ShowFileError(message);
  platform::Halt(1);
}

// Reads record 0 into memory (the record in memory is untouched unless the read succeeds).
bbsdata::ReadResult ReadIntoMemory(SystemEditor& s) {
  const bbsdata::ReadResult r = bbsdata::ReadSystemRecord(s.record, kReadOptions);
  if (r.ok()) s.base = s.record;
  return r;
}

}  // namespace

void EnsureSystemFile(SystemEditor& s) {
  platform::Console& con = platform::Con();
  const bbsdata::ReadResult r = ReadIntoMemory(s);
  if (r.open == 0) {
    if (r.read == 0) return;
    // A record that another node holds locked while it writes it is not a damaged file.
    if (r.read != platform::kErrDiskRead) FileError("An error has occurred reading TWSYSTEM.DAT!");
    con.WriteLn("TWSYSTEM.DAT file appears to be corrupted!");
    con.WriteLn("Halting!");
    platform::Halt(1);
  }
  // Only a file that is not there is offered for creation: one that exists but cannot be opened
  // (held by another program, no permission) must never be truncated.
  if (r.open != platform::dos::kErrFileNotFound)
    FileError("An error has occurred reading TWSYSTEM.DAT!");
  if (!toolkit::OfferToCreate(bbsdata::kSystemFileName)) platform::Halt(1);
  s.record = bbsdata::DefaultSystemRecord(toolkit::DateText());
  // The file holds the drop-to-DOS password, scrambled but not encrypted: it is made closed to
  // other users of the machine (owner and group keep their rights, the nodes may run as another
  // account of the same group).
  if (const int err = bbsdata::CreateRecordFile(bbsdata::kSystemFileName, s.record.bytes(),
                                                platform::dos::HostAccess::kOwnerAndGroup))
    platform::RunError(err);
  s.base = s.record;
}

void ReadSystemRecord(SystemEditor& s) {
  if (!ReadIntoMemory(s).ok()) FileError("An error has occurred reading TWSYSTEM.DAT!");
}

bbsdata::WriteResult WriteSystemRecord(SystemEditor& s) {
  bbsdata::WriteOptions options;
  options.modeType = toolkit::kModeReadWriteDenyNone;
  // Another node holding the record locked is writing it right now: writing over it anyway could
  // mix the two records, so a refused lock is a write error like a refused open.
  options.lockRequired = true;
  // The nodes go on counting calls, messages and transfers while the sysop edits: the record is
  // read again under the lock and only the fields the sysop changed are written over it, so that
  // no count a node made meanwhile is put back to the value read at start-up.
  options.mergeWithDisk = bbsdata::MergeStep(s.record, s.base, bbsdata::MergeSystemRecord);
  const bbsdata::WriteResult w =
      bbsdata::WriteRecordFile(bbsdata::kSystemFileName, s.record.bytes(), options);
  if (w.ok()) s.base = s.record;
  return w;
}

}  // namespace syscfg
