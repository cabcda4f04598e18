// File handles: open, create, read, write, seek, close and region locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/pending.h"
#include "platform/dos/reserved.h"
#include "platform/dos/share.h"

namespace platform::dos {

using namespace detail;

namespace {

constexpr int kFirstHandle = 5;
constexpr int kHandleLimit = 255;  // handles 5..254

struct Region {
  uint32_t offset, length;
};

struct HandleEntry {
  int fd = -1;
  int access = 0;
  bool hostWritable = false;
  std::vector<Region> locks;
};

HandleEntry g_handles[kHandleLimit];

HandleEntry* Entry(int handle) {
  if (handle < kFirstHandle || handle >= kHandleLimit) return nullptr;
  HandleEntry* h = &g_handles[handle];
  return h->fd >= 0 ? h : nullptr;
}

int NewHandle(int fd, int access, bool hostWritable) {
  for (int i = kFirstHandle; i < kHandleLimit; ++i) {
    if (g_handles[i].fd < 0) {
      g_handles[i] = HandleEntry{fd, access, hostWritable, {}};
      return i;
    }
  }
  return -1;
}

}  // namespace

int Open(std::string_view name, uint8_t mode, uint16_t* err) {
  const int access = mode & 0x07;
  int sharing = (mode >> 4) & 0x07;
  if (access > 2 || sharing > 4) return SetErr(err, kErrInvalidAccess), -1;
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), -1;
  if (!r.exists) return SetErr(err, kErrFileNotFound), -1;
  if (!S_ISREG(r.st.st_mode)) return SetErr(err, kErrAccessDenied), -1;
  const bool readOnly = ReadOnlyMode(r.st);
  if (readOnly && access != 0)
    return NoteReason(kReadOnlyReason), SetErr(err, kErrAccessDenied), -1;
  if (ObjectOnReadOnlyDrive(r) && access != 0)
    return NoteReason(kReadOnlyDriveReason), SetErr(err, kErrAccessDenied), -1;
  // A read in compatibility mode of a read-only file shares like a read that denies writing.
  if (readOnly && sharing == 0) sharing = 2;
  const int fd = OpenRegularAt(r.dir.get(), r.name, access == 0 ? O_RDONLY : O_RDWR);
  if (fd < 0) return SetErr(err, FromErrno(errno)), -1;
  if (!TakeShare(fd, access, sharing, access != 0)) {
    ::close(fd);
    return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), -1;
  }
  const int h = NewHandle(fd, access, access != 0);
  if (h < 0) {
    ::close(fd);
    return SetErr(err, kErrTooManyOpenFiles), -1;
  }
  SetErr(err, 0);
  return h;
}

namespace {

enum class CreateKind { kCreateOrTruncate, kOnlyNew };

int CreateFile(std::string_view name, uint8_t attr, uint16_t* err, HostAccess access,
               CreateKind kind) {
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), -1;
  if (r.comps.empty()) return SetErr(err, kErrAccessDenied), -1;
  if (ObjectOnReadOnlyDrive(r))
    return NoteReason(kReadOnlyDriveReason), SetErr(err, kErrAccessDenied), -1;
  const bool onlyNew = kind == CreateKind::kOnlyNew;
  if (onlyNew && r.exists) return SetErr(err, kErrFileExists), -1;
  if (r.exists && S_ISREG(r.st.st_mode) && ReadOnlyMode(r.st))
    return NoteReason(kReadOnlyReason), SetErr(err, kErrAccessDenied), -1;
  if (r.exists && !S_ISREG(r.st.st_mode)) return SetErr(err, kErrAccessDenied), -1;
  const bool closedToOthers = access == HostAccess::kOwnerAndGroup;
  const mode_t mode = closedToOthers ? 0660 : 0666;
  int fd = -1;
  if (Pending* pending = PendingAt(r)) {
    fd = OpenPending(*pending, mode);
  } else if (!r.exists) {
    fd = ::openat(r.dir.get(), r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Made by someone else a moment ago; a link put there meanwhile is not followed.
    if (fd < 0 && errno == EEXIST) {
      if (onlyNew) return SetErr(err, kErrFileExists), -1;
      fd = OpenRegularAt(r.dir.get(), r.name, O_RDWR);
    }
  } else {
    fd = OpenRegularAt(r.dir.get(), r.name, O_RDWR);
  }
  if (fd < 0) return SetErr(err, FromErrno(errno)), -1;
  if (closedToOthers) {
    // A file that was there already (left by a killed run, or planted) is closed before anything
    // is written to it.
    struct stat st;
    if (::fstat(fd, &st) != 0 ||
        ((st.st_mode & S_IRWXO) != 0 && ::fchmod(fd, st.st_mode & 07770) != 0)) {
      ::close(fd);
      return SetErr(err, kErrAccessDenied), -1;
    }
  }
  // Another open of the file keeps it from being truncated under it.
  if (!TakeShare(fd, 2, 0, true)) {
    ::close(fd);
    return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return SetErr(err, FromErrno(e)), -1;
  }
  // The attributes before the read-only mode: a file its owner may not write takes no
  // attributes from him either (only root is let through).
  if (attr & (kAttrHidden | kAttrSystem)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%x", attr & (kAttrHidden | kAttrSystem | kAttrArchive));
    ::fsetxattr(fd, "user.DOSATTRIB", buf, std::strlen(buf), 0);
  }
  if (attr & kAttrReadOnly) {
    struct stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  const int h = NewHandle(fd, 2, true);
  if (h < 0) {
    ::close(fd);
    return SetErr(err, kErrTooManyOpenFiles), -1;
  }
  SetErr(err, 0);
  return h;
}

}  // namespace

int Create(std::string_view name, uint8_t attr, uint16_t* err, HostAccess access) {
  return CreateFile(name, attr, err, access, CreateKind::kCreateOrTruncate);
}

int CreateNew(std::string_view name, uint8_t attr, uint16_t* err) {
  return CreateFile(name, attr, err, HostAccess::kAsUmask, CreateKind::kOnlyNew);
}

int32_t Read(int handle, void* buf, uint16_t count, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), -1;
  if (h->access == 1) return SetErr(err, kErrAccessDenied), -1;
  if (count == 0) return SetErr(err, 0), 0;
  const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  // Bytes another process has locked cannot be read until it unlocks them.
  if (pos >= 0 && OthersLock(h->fd, F_RDLCK, pos, count))
    return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), -1;
  ssize_t n;
  do n = ::read(h->fd, buf, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) return SetErr(err, FromErrno(errno)), -1;
  SetErr(err, 0);
  return static_cast<int32_t>(n);
}

int32_t Write(int handle, const void* buf, uint16_t count, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), -1;
  if (h->access == 0) return SetErr(err, kErrAccessDenied), -1;
  const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  if (pos < 0) return SetErr(err, FromErrno(errno)), -1;
  if (count == 0) {
    // A write of no bytes sets the file's size to the current position, as on DOS.
    if (::ftruncate(h->fd, pos) != 0) return SetErr(err, FromErrno(errno)), -1;
    return SetErr(err, 0), 0;
  }
  if (OthersLock(h->fd, F_WRLCK, pos, count))
    return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), -1;
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(h->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0 || errno == ENOSPC || errno == EFBIG) break;  // a full disk writes short
      return SetErr(err, FromErrno(errno)), -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  SetErr(err, 0);
  return static_cast<int32_t>(done);
}

int64_t Seek(int handle, int32_t offset, int origin, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), -1;
  if (origin < 0 || origin > 2) return SetErr(err, kErrInvalidFunction), -1;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(h->fd, offset, whence);
  if (pos < 0) return SetErr(err, FromErrno(errno)), -1;
  SetErr(err, 0);
  return pos;
}

bool Close(int handle, uint16_t* err) {
  if (handle >= 0 && handle < kFirstHandle) return SetErr(err, 0), true;
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), false;
  const int fd = h->fd;
  *h = HandleEntry{};
  // The kernel drops this open file's sentinels and region locks with it.
  if (::close(fd) != 0 && errno != EINTR) return SetErr(err, FromErrno(errno)), false;
  SetErr(err, 0);
  return true;
}

bool LockRange(int handle, uint32_t offset, uint32_t length, bool unlock, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), false;
  const uint64_t start = offset, end = uint64_t{offset} + length;
  auto same = [&](const Region& r) { return r.offset == offset && r.length == length; };
  if (unlock) {
    // An unlock names exactly a region this handle locked.
    auto it = std::find_if(h->locks.begin(), h->locks.end(), same);
    if (it == h->locks.end()) return SetErr(err, kErrLockViolation), false;
    h->locks.erase(it);
    if (length > 0) SetLock(h->fd, F_UNLCK, static_cast<off_t>(start), length);
    return SetErr(err, 0), true;
  }
  for (const Region& r : h->locks) {
    const uint64_t rs = r.offset, re = uint64_t{r.offset} + r.length;
    if (length > 0 && r.length > 0 && start < re && rs < end)
      return SetErr(err, kErrLockViolation), false;
  }
  if (length > 0) {
    if (h->hostWritable) {
      if (!SetLock(h->fd, F_WRLCK, static_cast<off_t>(start), length))
        return SetErr(err,
                      errno == EAGAIN || errno == EACCES ? kErrLockViolation : FromErrno(errno)),
               false;
    } else {
      // A handle open for reading only cannot hold an exclusive host lock; it holds a shared one
      // and gives way when anyone else holds any lock on the range.
      if (!SetLock(h->fd, F_RDLCK, static_cast<off_t>(start), length))
        return SetErr(err, kErrLockViolation), false;
      if (OthersLock(h->fd, F_WRLCK, static_cast<off_t>(start), length)) {
        SetLock(h->fd, F_UNLCK, static_cast<off_t>(start), length);
        return SetErr(err, kErrLockViolation), false;
      }
    }
  }
  h->locks.push_back({offset, length});
  return SetErr(err, 0), true;
}

uint32_t FileDateTime(int handle, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), 0;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return SetErr(err, FromErrno(errno)), 0;
  SetErr(err, 0);
  return PackedTimeOf(st.st_mtime);
}

bool SameFile(int handle, std::string_view name) {
  HandleEntry* h = Entry(handle);
  Resolved r;
  struct stat st;
  if (!h || Resolve(name, &r) != 0 || !r.exists || ::fstat(h->fd, &st) != 0) {
    NoteReason("");
    return false;
  }
  return st.st_dev == r.st.st_dev && st.st_ino == r.st.st_ino;
}

WriterTurn::WriterTurn(int handle, int64_t waitMs, int64_t retryMs) : handle_(handle) {
  HandleEntry* h = Entry(handle);
  if (!h) {
    error_ = kErrInvalidHandle;
    return;
  }
  if (!h->hostWritable) {
    error_ = kErrAccessDenied;
    return;
  }
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  for (;;) {
    if (SetLock(h->fd, F_WRLCK, kWriterTurnByte, 1)) {
      held_ = true;
      return;
    }
    const bool elsewhere = errno == EAGAIN || errno == EACCES;
    if (!elsewhere || clock.MonotonicMs() - start >= waitMs) {
      error_ = elsewhere ? kErrLockViolation : FromErrno(errno);
      return;
    }
    clock.SleepMs(retryMs);
    h = Entry(handle);
    if (!h) {
      error_ = kErrInvalidHandle;
      return;
    }
  }
}

WriterTurn::~WriterTurn() {
  if (!held_) return;
  if (HandleEntry* h = Entry(handle_)) SetLock(h->fd, F_UNLCK, kWriterTurnByte, 1);
}

}  // namespace platform::dos
