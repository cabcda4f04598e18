#include "helpmaint/helpfile.h"

#include <cstring>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/sharedfile.h"

namespace helpmaint {
namespace {

// Reset with the sharing of a mode type; returns the I/O result.
int ResetWith(platform::RecordFile& file, uint8_t modeType) {
  toolkit::ResetShared(file, modeType);
  return platform::IOResult();
}

// With pauses of 20 ms this allows about 500 attempts at most.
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

HelpIo<HelpFileAccess> OpenHelpFile(platform::RecordFile& file) {
  toolkit::CloseQuietly(file);
  file.Assign(kHelpFileName, kHelpRecordSize);
  int err = ResetWith(file, toolkit::kModeReadWriteDenyNone);
  if (err == 0) return {HelpFileAccess::kReadWrite};
  if (err == platform::dos::kErrFileNotFound) {
    // Only a file that is not there is created: creating over one that merely refused us (held by
    // another program, read-only) would throw its records away.
    file.Rewrite();
    err = platform::IOResult();
    if (err == 0) {
      toolkit::CloseQuietly(file);
      err = ResetWith(file, toolkit::kModeReadWriteDenyNone);
      if (err == 0) return {HelpFileAccess::kReadWrite};
    }
    return {HelpFileAccess::kNone, err};
  }
  if (err == platform::dos::kErrAccessDenied || err == platform::dos::kErrInvalidAccess) {
    const int roErr = ResetWith(file, toolkit::kModeReadDenyNone);
    if (roErr == 0) return {HelpFileAccess::kReadOnly};
  }
  return {HelpFileAccess::kNone, err};
}

HelpIo<int32_t> HelpRecordCount(platform::RecordFile& file) {
  const int32_t n = file.FileSize();
  const int err = platform::IOResult();
  if (err != 0 || n < 0) return {-1, err != 0 ? err : platform::kErrDiskRead};
  return {n};
}

HelpIo<bool> ReadHelpRecord(platform::RecordFile& file, int32_t index, HelpRecord& rec) {
  const HelpIo<int32_t> count = HelpRecordCount(file);
  if (count.value < 0) return {false, count.error};
  if (index < 0 || index >= count.value) return {false};
  file.Seek(index);
  int err = platform::IOResult();
  if (err == 0) {
    HelpRecord got = rec;
    file.Read(&got);
    err = platform::IOResult();
    if (err == 0) {
      rec = got;
      return {true};
    }
  }
  return {false, err};
}

HelpIo<bool> WriteHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& rec) {
  const HelpIo<int32_t> count = HelpRecordCount(file);
  if (count.value < 0) return {false, count.error};
  if (index < 0 || index > count.value) return {false};
  file.Seek(index);
  int err = platform::IOResult();
  if (err == 0) {
    file.Write(&rec);
    err = platform::IOResult();
    if (err == 0) return {true};
  }
  return {false, err};
}

HelpIo<int32_t> AppendHelpRecord(platform::RecordFile& file, const HelpRecord& rec, int32_t limit) {
  WriterLock lock(file);
  if (!lock.held()) return {-1, lock.error()};
  // Counted under the lock: the count the sysop's add began from may be out of date.
  const HelpIo<int32_t> count = HelpRecordCount(file);
  if (count.value < 0) return count;
  if (count.value >= limit) return {-1};
  const platform::dos::Result<int64_t> oldSize = platform::dos::Seek(file.handle(), 0, 2);
  if (const HelpIo<bool> wrote = WriteHelpRecord(file, count.value, rec); !wrote.value) {
    // A write cut short (a full disk) leaves the file as it was, not with part of a record.
    if (oldSize && platform::dos::Seek(file.handle(), static_cast<int32_t>(oldSize.value), 0))
      platform::dos::Write(file.handle(), nullptr, 0);
    return {-1, wrote.error};
  }
  return count;
}

HelpIo<ChangeResult> ChangeHelpRecord(platform::RecordFile& file, int32_t index,
                                      const HelpRecord& asRead, const HelpRecord& rec) {
  WriterLock lock(file);
  if (!lock.held()) return {ChangeResult::kFailed, lock.error()};
  HelpRecord stored{};
  if (const HelpIo<bool> read = ReadHelpRecord(file, index, stored); !read.value)
    return {read.error != 0 ? ChangeResult::kFailed : ChangeResult::kGone, read.error};
  if (std::memcmp(&stored, &asRead, sizeof stored) != 0) return {ChangeResult::kChangedElsewhere};
  if (const HelpIo<bool> wrote = WriteHelpRecord(file, index, rec); !wrote.value)
    return {ChangeResult::kFailed, wrote.error};
  return {ChangeResult::kWritten};
}

}  // namespace helpmaint
