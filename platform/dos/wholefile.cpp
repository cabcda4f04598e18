// Whole-file writes: the temporary file unnamed where the file system allows, named and held by
// its writer elsewhere; putting it in place; erasing what killed writers left.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/dos/dosfs.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/pending.h"
#include "platform/dos/reserved.h"
#include "platform/dos/share.h"

namespace platform::dos {

using namespace detail;

namespace {

std::vector<std::unique_ptr<Pending>>& PendingList() {
  static std::vector<std::unique_ptr<Pending>> list;
  return list;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "TW", six upper-case hexadecimal digits, ".$$$": the names whole-file writes use.
bool IsTemporaryName(const char* name) {
  const std::string_view n(name);
  if (n.size() != 12 || !n.starts_with("TW") || !n.ends_with(".$$$")) return false;
  return std::all_of(n.begin() + 2, n.begin() + 8,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A temporary file that no writer keeps and no handle has open: left by a killed run. A link
// under such a name is no writer's (they make none): it was planted, and goes too.
bool Abandoned(int dirFd, const char* name) {
  struct stat ls;
  if (::fstatat(dirFd, name, &ls, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(ls.st_mode)) return true;
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool abandoned = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         !OthersLock(fd, F_WRLCK, kTemporaryKept, 1) &&
                         !OthersLock(fd, F_WRLCK, kSentinelBase, kSentinelCount);
  ::close(fd);
  return abandoned;
}

void SweepDirectory(int dirFd) {
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    if (IsTemporaryName(e->d_name) && Abandoned(dirFd, e->d_name)) stale.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) ::unlinkat(dirFd, name.c_str(), 0);
}

// Makes the pending file: unnamed when the directory's file system has such files and this
// process can name them later through /proc, else under its name. It holds kTemporaryKept from
// before it has a name.
bool MakePendingFile(Pending& p, mode_t mode) {
  int fd = ::openat(p.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) {
    const int again = ::open(ProcFdPath(fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (again < 0) {
      ::close(fd);
      fd = -1;
    } else {
      ::close(again);
    }
  }
  p.named = fd < 0;
  if (p.named) {
    fd = ::openat(p.dir.get(), p.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode);
    if (fd < 0) return false;
  }
  SetLock(fd, F_WRLCK, kTemporaryKept, 1);
  p.file = HostFd(fd);
  if (p.named) {
    // Another run's sweep may have taken the name for a killed writer's in the moment before
    // the hold: the name must still be this file.
    struct stat mine, there;
    if (::fstat(fd, &mine) != 0 ||
        ::fstatat(p.dir.get(), p.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameEntry(mine, there)) {
      p.file = HostFd();
      errno = ENOENT;
      return false;
    }
  }
  return true;
}

// Gives the pending file the name name in directory dir, in place of what is there.
Status PutInPlace(Pending& p, int dir, const std::string& name, bool targetExists) {
  if (p.named) {
    if (::renameat(p.dir.get(), p.name.c_str(), dir, name.c_str()) != 0) return FailErrno(errno);
    return {};
  }
  const std::string self = ProcFdPath(p.file.get());
  // A new file appears under its name at once, whole.
  if (!targetExists && ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return {};
  if (!targetExists && errno != EEXIST) return FailErrno(errno);
  // A rename is the one way to take an existing name's place: the file gets the temporary name
  // for that instant.
  if (::linkat(AT_FDCWD, self.c_str(), dir, p.name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
      (errno != EEXIST || !Abandoned(dir, p.name.c_str()) ||
       ::unlinkat(dir, p.name.c_str(), 0) != 0 ||
       ::linkat(AT_FDCWD, self.c_str(), dir, p.name.c_str(), AT_SYMLINK_FOLLOW) != 0))
    return FailErrno(errno);
  if (::renameat(dir, p.name.c_str(), dir, name.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(dir, p.name.c_str(), 0);
    return FailErrno(e);
  }
  return {};
}

}  // namespace

namespace detail {

Pending* PendingAt(const Resolved& r) {
  auto& list = PendingList();
  if (list.empty()) return nullptr;
  struct stat ds;
  if (::fstat(r.EntryDir(), &ds) != 0) return nullptr;
  for (auto& p : list)
    if (p->dev == ds.st_dev && p->ino == ds.st_ino && p->name == r.EntryName()) return p.get();
  return nullptr;
}

int OpenPending(Pending& p, mode_t mode) {
  if (!p.file.ok() && !MakePendingFile(p, mode)) return -1;
  if (p.named) return OpenRegularAt(p.dir.get(), p.name, O_RDWR);
  return ::open(ProcFdPath(p.file.get()).c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace detail

WholeFile::WholeFile(std::string_view target) : target_(target) {
  const size_t cut = target_.find_last_of("\\:");
  char name[16];
  std::snprintf(name, sizeof name, "TW%06X.$$$", static_cast<unsigned>(::getpid()) & 0xFFFFFFu);
  temp_ = (cut == std::string::npos ? std::string() : target_.substr(0, cut + 1)) + name;
  Resolved r;
  if (!Resolve(temp_, &r).ok() || r.comps.empty()) return;
  // The pending file lives in the directory that holds the name, never where a link there leads.
  struct stat ds;
  if (::fstat(r.EntryDir(), &ds) != 0) return;
  if (!EntryOnReadOnlyDrive(r)) SweepDirectory(r.EntryDir());
  auto p = std::make_unique<Pending>();
  p->name = r.EntryName();
  p->dir = r.linkDir.ok() ? std::move(r.linkDir) : std::move(r.dir);
  p->dev = ds.st_dev;
  p->ino = ds.st_ino;
  pending_ = p.get();
  PendingList().push_back(std::move(p));
}

WholeFile::~WholeFile() {
  if (!pending_) {
    // A temporary name the services could not take as their own is an ordinary file.
    if (!committed_) Erase(temp_);
    return;
  }
  Pending& p = *pending_;
  if (!committed_ && p.named && p.file.ok()) {
    struct stat mine, there;
    if (::fstat(p.file.get(), &mine) == 0 &&
        ::fstatat(p.dir.get(), p.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameEntry(mine, there))
      ::unlinkat(p.dir.get(), p.name.c_str(), 0);
  }
  auto& list = PendingList();
  list.erase(std::find_if(list.begin(), list.end(), [&](auto& q) { return q.get() == pending_; }));
}

Status WholeFile::Commit() {
  if (!pending_) {
    Status moved = ReplaceFile(temp_, target_);
    committed_ = moved.ok();
    return moved;
  }
  if (!pending_->file.ok()) return Fail(kErrFileNotFound);
  Pending& p = *pending_;
  Resolved b;
  if (Status s = Resolve(target_, &b); !s.ok()) return s;
  if (Status s = ReplaceRefusal(b); !s.ok()) return s;
  const int fd = p.file.get();
  struct stat mine;
  if (::fstat(fd, &mine) != 0) return FailErrno(errno);
  if (b.exists) {
    // The new contents take the old file's owner, group and permission bits, so that whoever
    // could read it (the BBS nodes, as another user) still can, as far as the host allows.
    if (::fchown(fd, b.st.st_uid, b.st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), b.st.st_gid) != 0) {
      // the group stays the new file's own
    }
    if (::fchmod(fd, ReplacementMode(mine.st_mode, b.st.st_mode)) != 0) {
      // the new file keeps the bits it was made with
    }
  }
  const int dir = ReplaceDir(b);
  if (b.exists && dir != p.dir.get()) SweepDirectory(dir);  // where a link leads
  if (Status s = PutInPlace(p, dir, ReplaceName(b), b.exists); !s.ok()) return s;
  committed_ = true;
  return {};
}

void SweepTemporaries(std::string_view nameInDirectory) {
  Resolved r;
  if (!Resolve(nameInDirectory, &r).ok() || EntryOnReadOnlyDrive(r)) return;
  SweepDirectory(r.EntryDir());
}

}  // namespace platform::dos
