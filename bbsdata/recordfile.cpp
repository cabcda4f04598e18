#include "bbsdata/recordfile.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/text.h"
#include "toolkit/wholefile.h"

namespace bbsdata {

int RetryWhileDenied(int seconds, int everyMs, const std::function<int()>& attempt) {
  const tk::Real48 start = tk::SecondsNowReal();
  for (;;) {
    const int result = attempt();
    if (result != plat::dos::kErrAccessDenied || seconds <= 0) return result;
    if (tk::TimedOut(start, static_cast<int16_t>(seconds))) return result;
    plat::Delay(everyMs);
  }
}

namespace {

int OpenWithRetry(plat::RecordFile& file, uint8_t modeType, const RetryRule& retry,
                  bool readToo = false) {
  return RetryWhileDenied(retry.seconds, retry.openEveryMs, [&] {
    tk::ResetShared(file, modeType, readToo);
    return plat::IOResult();
  });
}

// Reads record 0 of the open file into buf; the I/O result.
int ReadZero(plat::RecordFile& file, uint8_t* buf) {
  file.Seek(0);
  tk::DropIoResult();
  file.Read(buf);
  return plat::IOResult();
}

}  // namespace

ReadResult ReadRecordFile(std::string_view name, std::span<uint8_t> record,
                          const ReadOptions& options) {
  plat::RecordFile file;
  file.Assign(name, static_cast<uint16_t>(record.size()));
  ReadResult r;
  r.open = OpenWithRetry(file, options.modeType, options.retry);
  if (r.open != 0) return r;
  file.Seek(0);
  plat::CheckIo();
  // Read into a separate buffer: a short or refused read leaves the caller's record untouched.
  std::vector<uint8_t> buf(record.size());
  r.read = RetryWhileDenied(options.retry.seconds, options.retry.readEveryMs,
                            [&] { return ReadZero(file, buf.data()); });
  if (r.read == 0) std::copy(buf.begin(), buf.end(), record.begin());
  tk::CloseQuietly(file);
  return r;
}

WriteResult WriteRecordFile(std::string_view name, std::span<uint8_t> record,
                            const WriteOptions& options) {
  plat::RecordFile file;
  const auto size = static_cast<uint16_t>(record.size());
  file.Assign(name, size);
  WriteResult w;
  // A merge reads the record again through the writing handle.
  const int open =
      OpenWithRetry(file, options.modeType, options.retry, bool(options.mergeWithDisk));
  if (open != 0) return {WriteResult::Step::kOpen, open};
  const int handle = file.handle();
  // Another node holding the record locked is writing it right now.
  tk::shareError = 0;
  tk::LockRegion(handle, tk::kRegionLock, 0, size);
  if (tk::shareError != 0 && options.lockRequired) {
    w = {WriteResult::Step::kLock, tk::shareError};
    plat::NoteIoFailure(w.code, "locking", name);
  } else {
    if (options.mergeWithDisk) {
      std::vector<uint8_t> onDisk(size);
      if (ReadZero(file, onDisk.data()) == 0) options.mergeWithDisk(onDisk);
    }
    const int result = RetryWhileDenied(options.retry.seconds, options.retry.writeEveryMs, [&] {
      file.Seek(0);
      tk::DropIoResult();
      file.Write(record.data());
      return plat::IOResult();
    });
    if (result != 0) w = {WriteResult::Step::kWrite, result};
    tk::LockRegion(handle, tk::kRegionUnlock, 0, size);
  }
  tk::CloseQuietly(file);
  return w;
}

void CreateRecordFile(std::string_view name, std::span<const uint8_t> record,
                      plat::dos::HostAccess access) {
  // Written whole under a temporary name first: a file cut short by a full disk, a size limit or
  // a kill would be refused as damaged by every later run.
  tk::WholeFileWrite whole(name);
  int err = 0;
  {
    plat::RecordFile file;
    file.Assign(whole.tempName(), static_cast<uint16_t>(record.empty() ? 1 : record.size()));
    file.Rewrite(access);
    err = plat::IOResult();
    if (err == 0 && !record.empty()) {
      file.Write(record.data());
      err = plat::IOResult();
    }
    if (err == 0) {
      file.Close();
      err = plat::IOResult();
    }
    tk::CloseQuietly(file);
  }
  uint16_t moved = 0;
  if (err == 0 && !whole.Commit(&moved)) err = moved;
  if (err != 0) {
    tk::ReportFailedWrite(name, err);
    plat::RunError(err);
  }
}

}  // namespace bbsdata
