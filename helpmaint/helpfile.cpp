#include "helpmaint/helpfile.h"

#include <cstring>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/sharedfile.h"

namespace helpmaint {
namespace {

void Report(int* ioError, int code) {
  if (ioError) *ioError = code;
}

// Reset with the sharing of a mode type; returns the I/O result.
int ResetWith(platform::RecordFile& file, uint8_t modeType) {
  toolkit::ResetShared(file, modeType);
  return platform::IOResult();
}

constexpr int64_t kWriterWaitMs = 10000;
constexpr int64_t kWriterRetryMs = 20;

// The maintainers' writes one at a time: the writer's turn on the open help file.
class WriterLock : public platform::dos::WriterTurn {
 public:
  explicit WriterLock(platform::RecordFile& file)
      : WriterTurn(file.handle(), kWriterWaitMs, kWriterRetryMs) {}
  int error() const { return status().code; }
};

}  // namespace

HelpFileAccess OpenHelpFile(platform::RecordFile& file, int* ioError) {
  Report(ioError, 0);
  toolkit::CloseQuietly(file);
  file.Assign(kHelpFileName, kHelpRecordSize);
  int err = ResetWith(file, toolkit::kModeReadWriteDenyNone);
  if (err == 0) return HelpFileAccess::kReadWrite;
  if (err == platform::dos::kErrFileNotFound) {
    // Only a file that is not there is created: creating over one that merely refused us (held by
    // another program, read-only) would throw its records away.
    file.Rewrite();
    err = platform::IOResult();
    if (err == 0) {
      toolkit::CloseQuietly(file);
      err = ResetWith(file, toolkit::kModeReadWriteDenyNone);
      if (err == 0) return HelpFileAccess::kReadWrite;
    }
    Report(ioError, err);
    return HelpFileAccess::kNone;
  }
  if (err == platform::dos::kErrAccessDenied || err == platform::dos::kErrInvalidAccess) {
    const int roErr = ResetWith(file, toolkit::kModeReadDenyNone);
    if (roErr == 0) return HelpFileAccess::kReadOnly;
  }
  Report(ioError, err);
  return HelpFileAccess::kNone;
}

int32_t HelpRecordCount(platform::RecordFile& file, int* ioError) {
  Report(ioError, 0);
  const int32_t n = file.FileSize();
  const int err = platform::IOResult();
  if (err != 0 || n < 0) {
    Report(ioError, err != 0 ? err : platform::kErrDiskRead);
    return -1;
  }
  return n;
}

bool ReadHelpRecord(platform::RecordFile& file, int32_t index, HelpRecord& rec, int* ioError) {
  const int32_t count = HelpRecordCount(file, ioError);
  if (count < 0) return false;
  if (index < 0 || index >= count) return false;
  file.Seek(index);
  int err = platform::IOResult();
  if (err == 0) {
    HelpRecord got = rec;
    file.Read(&got);
    err = platform::IOResult();
    if (err == 0) {
      rec = got;
      return true;
    }
  }
  Report(ioError, err);
  return false;
}

bool WriteHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& rec,
                     int* ioError) {
  const int32_t count = HelpRecordCount(file, ioError);
  if (count < 0) return false;
  if (index < 0 || index > count) return false;
  file.Seek(index);
  int err = platform::IOResult();
  if (err == 0) {
    file.Write(&rec);
    err = platform::IOResult();
    if (err == 0) return true;
  }
  Report(ioError, err);
  return false;
}

bool AppendHelpRecord(platform::RecordFile& file, const HelpRecord& rec, int32_t* index,
                      int* ioError) {
  WriterLock lock(file);
  if (!lock.held()) return Report(ioError, lock.error()), false;
  const int32_t count = HelpRecordCount(file, ioError);
  if (count < 0) return false;
  const platform::dos::Result<int64_t> oldSize = platform::dos::Seek(file.handle(), 0, 2);
  if (!WriteHelpRecord(file, count, rec, ioError)) {
    // A write cut short (a full disk) leaves the file as it was, not with part of a record.
    if (oldSize && platform::dos::Seek(file.handle(), static_cast<int32_t>(oldSize.value), 0))
      platform::dos::Write(file.handle(), nullptr, 0);
    return false;
  }
  *index = count;
  return true;
}

ChangeResult ChangeHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& asRead,
                              const HelpRecord& rec, int* ioError) {
  WriterLock lock(file);
  if (!lock.held()) return Report(ioError, lock.error()), ChangeResult::kFailed;
  HelpRecord stored{};
  int err = 0;
  if (!ReadHelpRecord(file, index, stored, &err)) {
    Report(ioError, err);
    return err != 0 ? ChangeResult::kFailed : ChangeResult::kGone;
  }
  if (std::memcmp(&stored, &asRead, sizeof stored) != 0) return ChangeResult::kChangedElsewhere;
  if (!WriteHelpRecord(file, index, rec, ioError)) return ChangeResult::kFailed;
  return ChangeResult::kWritten;
}

}  // namespace helpmaint
