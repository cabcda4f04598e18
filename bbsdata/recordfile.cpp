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
  const toolkit::Real48 start = toolkit::SecondsNowReal();
  for (;;) {
    const int result = attempt();
    if (result != platform::dos::kErrAccessDenied || seconds <= 0) return result;
    if (toolkit::TimedOut(start, static_cast<int16_t>(seconds))) return result;
    platform::Delay(everyMs);
  }
}

namespace {

int OpenWithRetry(platform::RecordFile& file, uint8_t modeType, const RetryRule& retry,
                  bool readToo = false) {
  return RetryWhileDenied(retry.seconds, retry.openEveryMs, [&] {
    toolkit::ResetShared(file, modeType, readToo);
    return platform::IOResult();
  });
}

// Reads record 0 of the open file into buf; the I/O result.
int ReadZero(platform::RecordFile& file, uint8_t* buf) {
  file.Seek(0);
  toolkit::DropIoResult();
  file.Read(buf);
  return platform::IOResult();
}

}  // namespace

ReadResult ReadRecordFile(std::string_view name, std::span<uint8_t> record,
                          const ReadOptions& options) {
  platform::RecordFile file;
  file.Assign(name, static_cast<uint16_t>(record.size()));
  ReadResult r;
  r.open = OpenWithRetry(file, options.modeType, options.retry);
  if (r.open != 0) return r;
  file.Seek(0);
  platform::CheckIo();
  // Read into a separate buffer: a short or refused read leaves the caller's record untouched.
  std::vector<uint8_t> buf(record.size());
  r.read = RetryWhileDenied(options.retry.seconds, options.retry.readEveryMs,
                            [&] { return ReadZero(file, buf.data()); });
  if (r.read == 0) std::copy(buf.begin(), buf.end(), record.begin());
  toolkit::CloseQuietly(file);
  return r;
}

WriteResult WriteRecordFile(std::string_view name, std::span<uint8_t> record,
                            const WriteOptions& options) {
  platform::RecordFile file;
  const auto size = static_cast<uint16_t>(record.size());
  file.Assign(name, size);
  WriteResult w;
  // A merge reads the record again through the writing handle.
  const int open =
      OpenWithRetry(file, options.modeType, options.retry, bool(options.mergeWithDisk));
  if (open != 0) return {WriteResult::Step::kOpen, open};
  const int handle = file.handle();
  // Another node holding the record locked is writing it right now.
  const toolkit::Status locked = toolkit::LockRegion(handle, toolkit::kRegionLock, 0, size);
  if (!locked && options.lockRequired) {
    w = {WriteResult::Step::kLock, locked.code};
    platform::NoteIoFailure(w.code, "locking", name, locked.reason);
  } else {
    if (options.mergeWithDisk) {
      std::vector<uint8_t> onDisk(size);
      if (ReadZero(file, onDisk.data()) == 0) options.mergeWithDisk(onDisk);
    }
    const int result = RetryWhileDenied(options.retry.seconds, options.retry.writeEveryMs, [&] {
      file.Seek(0);
      toolkit::DropIoResult();
      file.Write(record.data());
      return platform::IOResult();
    });
    if (result != 0) w = {WriteResult::Step::kWrite, result};
    toolkit::LockRegion(handle, toolkit::kRegionUnlock, 0, size);
  }
  toolkit::CloseQuietly(file);
  return w;
}

int CreateRecordFile(std::string_view name, std::span<const uint8_t> record,
                     platform::dos::HostAccess access) {
  // Written whole under a temporary name first: a file cut short by a full disk, a size limit or
  // a kill would be refused as damaged by every later run.
  toolkit::WholeFileWrite whole(name);
  int err = 0;
  {
    platform::RecordFile file;
    file.Assign(whole.tempName(), static_cast<uint16_t>(record.empty() ? 1 : record.size()));
    file.Rewrite(access);
    err = platform::IOResult();
    if (err == 0 && !record.empty()) {
      file.Write(record.data());
      err = platform::IOResult();
    }
    if (err == 0) {
      file.Close();
      err = platform::IOResult();
    }
    toolkit::CloseQuietly(file);
  }
  if (err == 0) err = whole.Commit().code;
  if (err != 0) toolkit::ReportFailedWrite(name, err);
  return err;
}

}  // namespace bbsdata
