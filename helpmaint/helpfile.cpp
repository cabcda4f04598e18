#include "helpmaint/helpfile.h"

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace twhelp {
namespace {

constexpr uint8_t kReadWriteDenyNone = 0x42;
constexpr uint8_t kReadDenyNone = 0x40;

void Report(int* ioError, int code) {
  if (ioError) *ioError = code;
}

// Reset with a given open mode; returns the I/O result.
int ResetWith(plat::RecordFile& file, uint8_t mode) {
  const uint8_t saved = plat::FileMode();
  plat::FileMode() = mode;
  file.Reset();
  plat::FileMode() = saved;
  return plat::IOResult();
}

}  // namespace

HelpFileAccess OpenHelpFile(plat::RecordFile& file, int* ioError) {
  Report(ioError, 0);
  if (file.IsOpen()) {
    file.Close();
    plat::IOResult();
  }
  file.Assign(kHelpFileName, kHelpRecordSize);
  int err = ResetWith(file, kReadWriteDenyNone);
  if (err == 0) return HelpFileAccess::kReadWrite;
  if (err == plat::dos::kErrFileNotFound) {
    // Only a file that is not there is created: creating over one that merely refused us (held by
    // another program, read-only) would throw its records away.
    file.Rewrite();
    err = plat::IOResult();
    if (err == 0) {
      file.Close();
      plat::IOResult();
      err = ResetWith(file, kReadWriteDenyNone);
      if (err == 0) return HelpFileAccess::kReadWrite;
    }
    Report(ioError, err);
    return HelpFileAccess::kNone;
  }
  if (err == plat::dos::kErrAccessDenied || err == plat::dos::kErrInvalidAccess) {
    const int roErr = ResetWith(file, kReadDenyNone);
    if (roErr == 0) return HelpFileAccess::kReadOnly;
  }
  Report(ioError, err);
  return HelpFileAccess::kNone;
}

int32_t HelpRecordCount(plat::RecordFile& file, int* ioError) {
  Report(ioError, 0);
  const int32_t n = file.FileSize();
  const int err = plat::IOResult();
  if (err != 0 || n < 0) {
    Report(ioError, err != 0 ? err : plat::kErrDiskRead);
    return -1;
  }
  return n;
}

bool ReadHelpRecord(plat::RecordFile& file, int32_t index, HelpRecord& rec, int* ioError) {
  const int32_t count = HelpRecordCount(file, ioError);
  if (count < 0) return false;
  if (index < 0 || index >= count) return false;
  file.Seek(index);
  int err = plat::IOResult();
  if (err == 0) {
    HelpRecord got = rec;
    file.Read(&got);
    err = plat::IOResult();
    if (err == 0) {
      rec = got;
      return true;
    }
  }
  Report(ioError, err);
  return false;
}

bool WriteHelpRecord(plat::RecordFile& file, int32_t index, const HelpRecord& rec, int* ioError) {
  const int32_t count = HelpRecordCount(file, ioError);
  if (count < 0) return false;
  if (index < 0 || index > count) return false;
  file.Seek(index);
  int err = plat::IOResult();
  if (err == 0) {
    file.Write(&rec);
    err = plat::IOResult();
    if (err == 0) return true;
  }
  Report(ioError, err);
  return false;
}

}  // namespace twhelp
