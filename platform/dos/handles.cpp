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
#include "platform/runtimestate.h"

namespace platform::dos {

using namespace detail;

namespace {

// Handles index the run-time table directly. Slots below kFirstHandle are never looked up or given
// out here, and kHandleLimit is one past the last usable slot.
constexpr int kFirstHandle = platform::detail::RunTimeState::kFirstHandle;
constexpr int kHandleLimit = platform::detail::RunTimeState::kHandleLimit;

using HandleEntry = platform::detail::DosHandle;
using Region = HandleEntry::Region;

// A slot with a negative fd is free, so a closed handle and a number out of range both give
// nullptr.
HandleEntry* Entry(int handle) {
  if (handle < kFirstHandle || handle >= kHandleLimit) return nullptr;
  HandleEntry* h = &platform::detail::RunTime().handles[handle];
  return h->fd >= 0 ? h : nullptr;
}

// Takes the lowest free slot and starts it with an empty lock list. With the table full it returns
// -1 and the descriptor stays the caller's to close.
int NewHandle(int fd, int access, bool hostWritable) {
  for (int i = kFirstHandle; i < kHandleLimit; ++i) {
    if (platform::detail::RunTime().handles[i].fd < 0) {
      platform::detail::RunTime().handles[i] = HandleEntry{fd, access, hostWritable, {}};
      return i;
    }
  }
  return -1;
}

}  // namespace

// The low three bits of mode are the access (0 read, 1 write, 2 both) and bits 4 to 6 the sharing:
// 0x42 is access 2, sharing 4. Bits 3 and 7 are ignored.
Result<int> Open(std::string_view name, uint8_t mode) {
  const int access = mode & 0x07;
  int sharing = (mode >> 4) & 0x07;
  if (access > 2 || sharing > 4) return Fail(kErrInvalidAccess);
  Resolved r;
  if (Status s = Resolve(name, &r); !s.ok()) return s;
  if (!r.exists) return Fail(kErrFileNotFound);
  if (!S_ISREG(r.st.st_mode)) return Fail(kErrAccessDenied);
  const bool readOnly = ReadOnlyMode(r.st);
  if (readOnly && access != 0) return Fail(kErrAccessDenied, kReadOnlyReason);
  if (ObjectOnReadOnlyDrive(r) && access != 0) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
  // A read in compatibility mode of a read-only file shares like a read that denies writing.
  if (readOnly && sharing == 0) sharing = 2;
  // Write-only access is opened O_RDWR as well, so it is the access kept in the handle, checked by
  // Read, that stops such a handle from reading.
  const int fd = OpenRegularAt(r.dir.get(), r.name, access == 0 ? O_RDONLY : O_RDWR);
  if (fd < 0) return FailErrno(errno);
  if (!TakeShare(fd, access, sharing, access != 0)) {
    ::close(fd);
    return Fail(kErrAccessDenied, kHeldReason);
  }
  const int h = NewHandle(fd, access, access != 0);
  if (h < 0) {
    ::close(fd);
    return Fail(kErrTooManyOpenFiles);
  }
  return h;
}

namespace {

enum class CreateKind { kCreateOrTruncate, kOnlyNew };

// Gets a descriptor first, then narrows its mode, takes the share, truncates, sets attributes and
// hands out a handle. The opens here do not use O_TRUNC, because the contents may only go once
// TakeShare has succeeded.
Result<int> CreateFile(std::string_view name, uint8_t attr, HostAccess access, CreateKind kind) {
  Resolved r;
  if (Status s = Resolve(name, &r); !s.ok()) return s;
  if (r.comps.empty()) return Fail(kErrAccessDenied);
  if (ObjectOnReadOnlyDrive(r)) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
  const bool onlyNew = kind == CreateKind::kOnlyNew;
  if (onlyNew && r.exists) return Fail(kErrFileExists);
  if (r.exists && S_ISREG(r.st.st_mode) && ReadOnlyMode(r.st))
    return Fail(kErrAccessDenied, kReadOnlyReason);
  if (r.exists && !S_ISREG(r.st.st_mode)) return Fail(kErrAccessDenied);
  const bool closedToOthers = access == HostAccess::kOwnerAndGroup;
  // The process's umask still takes bits away from a file made by openat: 0666 under umask 022
  // becomes 0644.
  const mode_t mode = closedToOthers ? 0660 : 0666;
  int fd = -1;
  if (Pending* pending = PendingAt(r)) {
    fd = OpenPending(*pending, mode);
  } else if (!r.exists) {
    // O_EXCL makes the creation atomic: either this call makes the file or it fails with EEXIST.
    fd = ::openat(r.dir.get(), r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Made by someone else a moment ago; a link put there meanwhile is not followed.
    if (fd < 0 && errno == EEXIST) {
      // Losing the race gives the same answer as finding the name during Resolve.
      if (onlyNew) return Fail(kErrFileExists);
      fd = OpenRegularAt(r.dir.get(), r.name, O_RDWR);
    }
  } else {
    fd = OpenRegularAt(r.dir.get(), r.name, O_RDWR);
  }
  if (fd < 0) return FailErrno(errno);
  if (closedToOthers) {
    // A file that was there already (left by a killed run, or planted) is closed before anything
    // is written to it.
    struct stat st;
    // The mask keeps the owner, group and special bits and drops those of other users, so 0664
    // becomes 0660. If the mode cannot be read or changed, the file is refused rather than used
    // while open to others.
    if (::fstat(fd, &st) != 0 ||
        ((st.st_mode & S_IRWXO) != 0 && ::fchmod(fd, st.st_mode & 07770) != 0)) {
      ::close(fd);
      return Fail(kErrAccessDenied);
    }
  }
  // Another open of the file keeps it from being truncated under it.
  if (!TakeShare(fd, 2, 0, true)) {
    ::close(fd);
    return Fail(kErrAccessDenied, kHeldReason);
  }
  if (::ftruncate(fd, 0) != 0) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return FailErrno(e);
  }
  // The attributes before the read-only mode: a file its owner may not write takes no
  // attributes from him either (only root is let through).
  if (attr & (kAttrHidden | kAttrSystem)) {
    char buf[8];
    // Archive alone writes no attribute, as AttributesOf assumes archive for a file without one.
    // With hidden or system it must be stored too, or it would read back as clear. A failure here
    // does not fail the create.
    std::snprintf(buf, sizeof buf, "0x%x", attr & (kAttrHidden | kAttrSystem | kAttrArchive));
    ::fsetxattr(fd, "user.DOSATTRIB", buf, std::strlen(buf), 0);
  }
  if (attr & kAttrReadOnly) {
    struct stat st;
    // Permissions are checked when a file is opened, so this descriptor can still write after the
    // write bits are gone.
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  const int h = NewHandle(fd, 2, true);
  if (h < 0) {
    ::close(fd);
    return Fail(kErrTooManyOpenFiles);
  }
  return h;
}

}  // namespace

Result<int> Create(std::string_view name, uint8_t attr, HostAccess access) {
  return CreateFile(name, attr, access, CreateKind::kCreateOrTruncate);
}

Result<int> CreateNew(std::string_view name, uint8_t attr) {
  return CreateFile(name, attr, HostAccess::kAsUmask, CreateKind::kOnlyNew);
}

// Reads at the descriptor's own position and advances it. A result below count is a short read,
// and 0 for a nonzero count is the end of the file.
Result<int32_t> Read(int handle, void* buf, uint16_t count) {
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  if (h->access == 1) return Fail(kErrAccessDenied);
  if (count == 0) return 0;
  const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  // Bytes another process has locked cannot be read until it unlocks them.
  if (pos >= 0 && OthersLock(h->fd, F_RDLCK, pos, count))
    return Fail(kErrAccessDenied, kHeldReason);
  ssize_t n;
  do n = ::read(h->fd, buf, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) return FailErrno(errno);
  return static_cast<int32_t>(n);
}

Result<int32_t> Write(int handle, const void* buf, uint16_t count) {
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  if (h->access == 0) return Fail(kErrAccessDenied);
  const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  if (pos < 0) return FailErrno(errno);
  // At position 100, a 500-byte file is cut to 100 bytes and a 40-byte file grows to 100.
  if (count == 0) {
    // A write of no bytes sets the file's size to the current position, as on DOS.
    if (::ftruncate(h->fd, pos) != 0) return FailErrno(errno);
    return 0;
  }
  if (OthersLock(h->fd, F_WRLCK, pos, count)) return Fail(kErrAccessDenied, kHeldReason);
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  // The host may accept only part of the data in one call, so the rest is offered again from p +
  // done.
  while (done < count) {
    const ssize_t n = ::write(h->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Once some bytes are written, an error is reported only as a count below the one asked for.
      // A disk already full at the first byte gives a successful result of 0.
      if (done > 0 || errno == ENOSPC || errno == EFBIG) break;  // a full disk writes short
      return FailErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int32_t>(done);
}

// Returns the new position from the start of the file: offset -10 with origin 2 in a 100-byte file
// gives 90. Going past the end is allowed; going before the start fails with EINVAL, which becomes
// kErrInvalidFunction.
Result<int64_t> Seek(int handle, int32_t offset, int origin) {
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  if (origin < 0 || origin > 2) return Fail(kErrInvalidFunction);
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(h->fd, offset, whence);
  if (pos < 0) return FailErrno(errno);
  return pos;
}

// Handles below kFirstHandle have no entry here, so closing one succeeds and does nothing.
Status Close(int handle) {
  if (handle >= 0 && handle < kFirstHandle) return {};
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  // Copied out because the slot is freed before the close; the handle is gone even when close
  // reports an error.
  const int fd = h->fd;
  *h = HandleEntry{};
  // The kernel drops this open file's sentinels and region locks with it.
  if (::close(fd) != 0 && errno != EINTR) return FailErrno(errno);
  return {};
}

// A region is kept both in the handle's list and as a host lock. The list is needed because host
// locks of one holder do not conflict with each other, so an overlap within this handle has to be
// found here.
Status LockRange(int handle, uint32_t offset, uint32_t length, bool unlock) {
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  // The end is computed in 64 bits: offset 0xFFFFFFF0 with length 0x20 ends at 0x100000010, where
  // 32 bits would wrap to 0x10.
  const uint64_t start = offset, end = uint64_t{offset} + length;
  auto same = [&](const Region& r) { return r.offset == offset && r.length == length; };
  if (unlock) {
    // An unlock names exactly a region this handle locked.
    auto it = std::find_if(h->locks.begin(), h->locks.end(), same);
    if (it == h->locks.end()) return Fail(kErrLockViolation);
    h->locks.erase(it);
    // An empty region has no host lock. To the host a length of 0 means up to the end of the file
    // and beyond, so passing it on would release far too much.
    if (length > 0) SetLock(h->fd, F_UNLCK, static_cast<off_t>(start), length);
    return {};
  }
  for (const Region& r : h->locks) {
    const uint64_t rs = r.offset, re = uint64_t{r.offset} + r.length;
    // Ends are exclusive: after a lock of bytes 0 to 9, one starting at 10 is accepted and one
    // starting at 5 is refused. Empty regions overlap nothing.
    if (length > 0 && r.length > 0 && start < re && rs < end) return Fail(kErrLockViolation);
  }
  if (length > 0) {
    if (h->hostWritable) {
      if (!SetLock(h->fd, F_WRLCK, static_cast<off_t>(start), length))
        return errno == EAGAIN || errno == EACCES ? Fail(kErrLockViolation) : FailErrno(errno);
    } else {
      // A handle open for reading only cannot hold an exclusive host lock; it holds a shared one
      // and gives way when anyone else holds any lock on the range.
      if (!SetLock(h->fd, F_RDLCK, static_cast<off_t>(start), length))
        return Fail(kErrLockViolation);
      // Asking about a write lock also finds shared locks of others. The own lock is taken before
      // asking, so two readers trying at once cannot both find the range free.
      if (OthersLock(h->fd, F_WRLCK, static_cast<off_t>(start), length)) {
        SetLock(h->fd, F_UNLCK, static_cast<off_t>(start), length);
        return Fail(kErrLockViolation);
      }
    }
  }
  // Recorded only after the host lock is held, so each non-empty region in the list has one behind
  // it.
  h->locks.push_back({offset, length});
  return {};
}

Result<uint32_t> FileDateTime(int handle) {
  HandleEntry* h = Entry(handle);
  if (!h) return Fail(kErrInvalidHandle);
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return FailErrno(errno);
  return PackedTimeOf(st.st_mtime);
}

// Compares device and inode, so another spelling or a link to the same file matches. An invalid
// handle or a name that does not resolve counts as different.
bool SameFile(int handle, std::string_view name) {
  HandleEntry* h = Entry(handle);
  Resolved r;
  struct stat st;
  if (!h || !Resolve(name, &r).ok() || !r.exists || ::fstat(h->fd, &st) != 0) return false;
  return st.st_dev == r.st.st_dev && st.st_ino == r.st.st_ino;
}

// Polls for a lock on one agreed byte until it is held or waitMs has passed. The time is checked
// after a failed try: with waitMs 100 and retryMs 30 the tries come at about 0, 30, 60, 90 and
// 120. A waitMs of 0 tries once.
WriterTurn::WriterTurn(int handle, int64_t waitMs, int64_t retryMs) : handle_(handle) {
  status_ = Fail(kErrInvalidHandle);
  HandleEntry* h = Entry(handle);
  if (!h) return;
  if (!h->hostWritable) {
    status_ = Fail(kErrAccessDenied);
    return;
  }
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  for (;;) {
    if (SetLock(h->fd, F_WRLCK, kWriterTurnByte, 1)) {
      status_ = {};
      return;
    }
    // Read before the clock is called, which could change errno. For other errors the test below
    // stops before that call, so errno is still intact for FailErrno.
    const bool elsewhere = errno == EAGAIN || errno == EACCES;
    if (!elsewhere || clock.MonotonicMs() - start >= waitMs) {
      status_ = elsewhere ? Fail(kErrLockViolation, kHeldReason) : FailErrno(errno);
      return;
    }
    clock.SleepMs(retryMs);
    // The handle may have been closed during the sleep, so it is looked up again before its
    // descriptor is used.
    h = Entry(handle);
    if (!h) {
      status_ = Fail(kErrInvalidHandle);
      return;
    }
  }
}

// A handle closed in the meantime has no entry, and its lock went with the descriptor.
WriterTurn::~WriterTurn() {
  if (!held()) return;
  if (HandleEntry* h = Entry(handle_)) SetLock(h->fd, F_UNLCK, kWriterTurnByte, 1);
}

}  // namespace platform::dos
