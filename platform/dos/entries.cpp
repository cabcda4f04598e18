// Directory entries: erase, rename, make and remove directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos/dosfs.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"
#include "platform/dos/pending.h"
#include "platform/dos/share.h"

namespace platform::dos {

using namespace detail;

Status Erase(std::string_view name) {
  Resolved r;
  if (Status s = Resolve(name, &r); !s.ok()) return s;
  if (!r.exists) return Fail(kErrFileNotFound);
  if (!S_ISREG(r.st.st_mode)) return Fail(kErrAccessDenied);
  if (ReadOnlyMode(r.st)) return Fail(kErrAccessDenied, kReadOnlyReason);
  if (EntryOnReadOnlyDrive(r)) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
  if (OpenElsewhere(r.dir.get(), r.name)) return Fail(kErrAccessDenied, kHeldReason);
  if (::unlinkat(r.EntryDir(), r.EntryName().c_str(), 0) != 0) return FailErrno(errno);
  return {};
}

namespace detail {

Status ReplaceRefusal(const Resolved& b) {
  if (b.comps.empty()) return Fail(kErrAccessDenied);
  // The new entry goes into b's directory, or where b leads when a replaced link stays a link.
  const bool readOnly =
      b.exists && b.linkDir.ok() ? ObjectOnReadOnlyDrive(b) : EntryOnReadOnlyDrive(b);
  if (readOnly) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
  if (b.exists && !S_ISREG(b.st.st_mode)) return Fail(kErrAccessDenied);
  if (b.exists && ReadOnlyMode(b.st)) return Fail(kErrAccessDenied, kReadOnlyReason);
  return {};
}

// A link the sysop made stays a link: the new contents go where it leads.
int ReplaceDir(const Resolved& b) {
  return b.exists && b.linkDir.ok() ? b.dir.get() : b.EntryDir();
}

const std::string& ReplaceName(const Resolved& b) {
  return b.exists && b.linkDir.ok() ? b.name : b.EntryName();
}

mode_t ReplacementMode(mode_t mine, mode_t old) {
  mode_t mode = old & 07777;
  // A new file closed to other users (it holds secrets) stays closed to them.
  if ((mine & S_IRWXO) == 0) mode &= ~static_cast<mode_t>(S_IRWXO);
  return mode;
}

}  // namespace detail

namespace {

// Rename, or with replace the host's rename over an existing regular file, open or not.
Status MoveEntry(std::string_view from, std::string_view to, bool replace) {
  Resolved a, b;
  if (Status s = Resolve(from, &a); !s.ok()) return s;
  if (!a.exists || a.comps.empty()) return Fail(kErrFileNotFound);
  if (Status s = Resolve(to, &b); !s.ok()) return s;
  if (b.comps.empty()) return Fail(kErrAccessDenied);
  if (a.drive != b.drive) return Fail(kErrNotSameDevice);
  if (EntryOnReadOnlyDrive(a)) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
  if (replace) {
    if (!S_ISREG(a.st.st_mode)) return Fail(kErrAccessDenied);
    if (Status s = ReplaceRefusal(b); !s.ok()) return s;
  } else {
    if (EntryOnReadOnlyDrive(b)) return Fail(kErrAccessDenied, kReadOnlyDriveReason);
    if (b.exists && b.host != a.host) return Fail(kErrAccessDenied);
    if (S_ISREG(a.st.st_mode) && OpenElsewhere(a.dir.get(), a.name))
      return Fail(kErrAccessDenied, kHeldReason);
  }
  // A new name is spelt in upper case, also when only its case changes; a replaced file keeps
  // the host name it has.
  std::string target = b.host, targetName = b.EntryName();
  int targetDir = b.EntryDir();
  if (replace) {
    targetDir = ReplaceDir(b);
    targetName = ReplaceName(b);
  }
  if (b.exists && !replace) {
    targetName = DosToHostName(b.comps.back().dos);
    target = b.host.substr(0, b.host.size() - b.comps.back().host.size()) + targetName;
  }
  if (target == a.host) return {};
  if (replace && b.exists) {
    // The new contents take the old file's owner, group and permission bits, so that whoever
    // could read it (the BBS nodes, as another user) still can. What the host does not allow
    // (giving a file away as an ordinary user) stays as it is.
    const int dir = a.EntryDir();
    const char* name = a.EntryName().c_str();
    if (::fchownat(dir, name, b.st.st_uid, b.st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
        ::fchownat(dir, name, static_cast<uid_t>(-1), b.st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
      // the group stays the new file's own
    }
    if (::fchmodat(dir, name, ReplacementMode(a.st.st_mode, b.st.st_mode), 0) != 0) {
      // the new file keeps the bits it was made with
    }
  }
  if (::renameat2(a.EntryDir(), a.EntryName().c_str(), targetDir, targetName.c_str(),
                  b.exists || replace ? 0 : RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return FailErrno(errno);
    if (::renameat(a.EntryDir(), a.EntryName().c_str(), targetDir, targetName.c_str()) != 0)
      return FailErrno(errno);
  }
  return {};
}

}  // namespace

Status Rename(std::string_view from, std::string_view to) {
  return MoveEntry(from, to, false);
}

Status ReplaceFile(std::string_view from, std::string_view to) {
  return MoveEntry(from, to, true);
}

Status MakeDir(std::string_view path) {
  Resolved r;
  if (Status s = Resolve(path, &r); !s.ok()) return s;
  if (r.exists || r.comps.empty() || ObjectOnReadOnlyDrive(r)) return Fail(kErrAccessDenied);
  if (::mkdirat(r.dir.get(), r.name.c_str(), 0777) != 0) return FailErrno(errno, false);
  return {};
}

Status RemoveDir(std::string_view path) {
  Resolved r;
  if (Status s = Resolve(path, &r); !s.ok()) return s;
  if (!r.exists || !S_ISDIR(r.st.st_mode)) return Fail(kErrPathNotFound);
  if (r.comps.empty() || EntryOnReadOnlyDrive(r)) return Fail(kErrAccessDenied);
  const Drive& d = S().drives[r.drive];
  if (d.cur.size() >= r.comps.size() &&
      std::equal(r.comps.begin(), r.comps.end(), d.cur.begin(),
                 [](const Component& x, const Component& y) { return x.dos == y.dos; }))
    return Fail(kErrCurrentDirectory);
  if (::unlinkat(r.EntryDir(), r.EntryName().c_str(), AT_REMOVEDIR) != 0)
    return FailErrno(errno, false);
  return {};
}

}  // namespace platform::dos
