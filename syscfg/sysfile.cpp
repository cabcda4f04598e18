#include "syscfg/sysfile.h"

#include <filesystem>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace twsyscfg {
namespace {

SystemRecord g_record;
// The record as it was last read from or written to the file: what the editor has changed since
// is told by comparing the record in memory with it.
SystemRecord g_base;
plat::RecordFile g_file;

[[noreturn]] void FileError(std::string_view message) {
  tk::ShowFileError(message);
  CloseSystemFile();
  plat::Halt(1);
}

void SetOpenMode() {
  tk::SetShareMode(tk::ModeReadWriteDenyNone);
}

// Reads record 0 of the open file into memory; returns the I/O result (the record in memory is
// untouched unless it is 0). A file shorter than one record gives the read-past-end result.
int ReadRecordZero() {
  g_file.Seek(0);
  plat::CheckIo();
  SystemRecord::Image image;
  g_file.Read(image.data());
  const int result = plat::IOResult();
  if (result == 0) g_record = g_base = SystemRecord(image);
  return result;
}

// The file holds the drop-to-DOS password, scrambled but not encrypted: a new file is closed to
// other users of the machine (owner and group keep their rights, the nodes may run as another
// account of the same group).
void KeepFromOtherUsers() {
  uint16_t err = 0;
  const std::string host = plat::dos::HostPath(kSystemFileName, &err);
  if (host.empty()) return;
  std::error_code ec;
  std::filesystem::permissions(host, std::filesystem::perms::others_all,
                               std::filesystem::perm_options::remove, ec);
}

}  // namespace

SystemRecord& Record() {
  return g_record;
}

void BindSystemFile() {
  CloseSystemFile();
  g_record = g_base = SystemRecord();
  g_file.Assign(kSystemFileName, kSystemRecordSize);
}

void CloseSystemFile() {
  if (g_file.IsOpen()) g_file.Close();
  (void)plat::IOResult();
}

void SetSystemDefaults() {
  g_record = DefaultSystemRecord(tk::DateText());
}

void EnsureSystemFile() {
  plat::Console& con = plat::Con();
  SetOpenMode();
  g_file.Reset();
  const int openResult = plat::IOResult();
  if (openResult == 0) {
    const int readResult = ReadRecordZero();
    CloseSystemFile();
    if (readResult == 0) return;
    // A record that another node holds locked while it writes it is not a damaged file.
    if (readResult != plat::kErrDiskRead) FileError("An error has occurred reading TWSYSTEM.DAT!");
    con.WriteLn("TWSYSTEM.DAT file appears to be corrupted!");
    con.WriteLn("Halting!");
    plat::Halt(1);
  }
  // Only a file that is not there is offered for creation: one that exists but cannot be opened
  // (held by another program, no permission) must never be truncated.
  if (openResult != plat::dos::kErrFileNotFound)
    FileError("An error has occurred reading TWSYSTEM.DAT!");
  if (!tk::OfferToCreate(kSystemFileName)) plat::Halt(1);
  g_file.Rewrite();
  plat::CheckIo();
  SetSystemDefaults();
  g_file.Seek(0);
  plat::CheckIo();
  g_file.Write(g_record.bytes().data());
  plat::CheckIo();
  g_base = g_record;
  CloseSystemFile();
  KeepFromOtherUsers();
}

void ReadSystemRecord() {
  SetOpenMode();
  g_file.Reset();
  if (plat::IOResult() != 0 || ReadRecordZero() != 0)
    FileError("An error has occurred reading TWSYSTEM.DAT!");
  CloseSystemFile();
}

bool WriteSystemRecord() {
  SetOpenMode();
  g_file.Reset();
  if (plat::IOResult() != 0) FileError("An error has occurred writing TWSYSTEM.DAT!");
  g_file.Seek(0);
  plat::CheckIo();
  // Another node holding the record locked is writing it right now: writing over it anyway could
  // mix the two records, so a refused lock is a write error like a refused open.
  tk::shareError = 0;
  tk::LockRegion(g_file.handle(), tk::RegionLock, 0, kSystemRecordSize);
  if (tk::shareError != 0) FileError("An error has occurred writing TWSYSTEM.DAT!");
  // The nodes go on counting calls, messages and transfers while the sysop edits: the record is
  // read again under the lock and only the fields the sysop changed are written over it, so that
  // no count a node made meanwhile is put back to the value read at start-up.
  SystemRecord::Image current;
  g_file.Read(current.data());
  if (plat::IOResult() == 0) g_record = MergeSystemRecord(g_base, g_record, SystemRecord(current));
  g_file.Seek(0);
  plat::CheckIo();
  g_file.Write(g_record.bytes().data());
  const int writeResult = plat::IOResult();
  tk::LockRegion(g_file.handle(), tk::RegionUnlock, 0, kSystemRecordSize);
  if (writeResult != 0) plat::SetInOutRes(writeResult);
  plat::CheckIo();
  g_base = g_record;
  CloseSystemFile();
  return true;
}

}  // namespace twsyscfg
