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

bool Erase(std::string_view name, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), false;
  if (!r.exists) return SetErr(err, kErrFileNotFound), false;
  if (!S_ISREG(r.st.st_mode)) return SetErr(err, kErrAccessDenied), false;
  if (ReadOnlyMode(r.st)) return NoteReason(kReadOnlyReason), SetErr(err, kErrAccessDenied), false;
  if (EntryOnReadOnlyDrive(r))
    return NoteReason(kReadOnlyDriveReason), SetErr(err, kErrAccessDenied), false;
  if (OpenElsewhere(r.dir.get(), r.name))
    return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), false;
  if (::unlinkat(r.EntryDir(), r.EntryName().c_str(), 0) != 0)
    return SetErr(err, FromErrno(errno)), false;
  return SetErr(err, 0), true;
}

namespace detail {

uint16_t ReplaceRefusal(const Resolved& b) {
  if (b.comps.empty()) return kErrAccessDenied;
  // The new entry goes into b's directory, or where b leads when a replaced link stays a link.
  const bool readOnly =
      b.exists && b.linkDir.ok() ? ObjectOnReadOnlyDrive(b) : EntryOnReadOnlyDrive(b);
  if (readOnly) return NoteReason(kReadOnlyDriveReason), kErrAccessDenied;
  if (b.exists && !S_ISREG(b.st.st_mode)) return kErrAccessDenied;
  if (b.exists && ReadOnlyMode(b.st)) return NoteReason(kReadOnlyReason), kErrAccessDenied;
  return 0;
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
bool MoveEntry(std::string_view from, std::string_view to, bool replace, uint16_t* err) {
  Resolved a, b;
  if (uint16_t e = Resolve(from, &a)) return SetErr(err, e), false;
  if (!a.exists || a.comps.empty()) return SetErr(err, kErrFileNotFound), false;
  if (uint16_t e = Resolve(to, &b)) return SetErr(err, e), false;
  if (b.comps.empty()) return SetErr(err, kErrAccessDenied), false;
  if (a.drive != b.drive) return SetErr(err, kErrNotSameDevice), false;
  if (EntryOnReadOnlyDrive(a))
    return NoteReason(kReadOnlyDriveReason), SetErr(err, kErrAccessDenied), false;
  if (replace) {
    if (!S_ISREG(a.st.st_mode)) return SetErr(err, kErrAccessDenied), false;
    if (uint16_t e = ReplaceRefusal(b)) return SetErr(err, e), false;
  } else {
    if (EntryOnReadOnlyDrive(b))
      return NoteReason(kReadOnlyDriveReason), SetErr(err, kErrAccessDenied), false;
    if (b.exists && b.host != a.host) return SetErr(err, kErrAccessDenied), false;
    if (S_ISREG(a.st.st_mode) && OpenElsewhere(a.dir.get(), a.name))
      return NoteReason(kHeldReason), SetErr(err, kErrAccessDenied), false;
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
  if (target == a.host) return SetErr(err, 0), true;
  if (replace && b.exists) {
    // The new contents take the old file's owner, group and permission bits, so that whoever
    // could read it (the BBS nodes, as another user) still can. What the host does not allow
    // (giving a file away as an ordinary user) stays as it is.
    const int dir = a.EntryDir();
    const char* name = a.EntryName().c_str();
    if (::fchownat(dir, name, b.st.st_uid, b.st.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
      (void)::fchownat(dir, name, static_cast<uid_t>(-1), b.st.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)::fchmodat(dir, name, ReplacementMode(a.st.st_mode, b.st.st_mode), 0);
  }
  if (::renameat2(a.EntryDir(), a.EntryName().c_str(), targetDir, targetName.c_str(),
                  b.exists || replace ? 0 : RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return SetErr(err, FromErrno(errno)), false;
    if (::renameat(a.EntryDir(), a.EntryName().c_str(), targetDir, targetName.c_str()) != 0)
      return SetErr(err, FromErrno(errno)), false;
  }
  return SetErr(err, 0), true;
}

}  // namespace

bool Rename(std::string_view from, std::string_view to, uint16_t* err) {
  return MoveEntry(from, to, false, err);
}

bool ReplaceFile(std::string_view from, std::string_view to, uint16_t* err) {
  return MoveEntry(from, to, true, err);
}

bool MakeDir(std::string_view path, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(path, &r)) return SetErr(err, e), false;
  if (r.exists || r.comps.empty() || ObjectOnReadOnlyDrive(r))
    return SetErr(err, kErrAccessDenied), false;
  if (::mkdirat(r.dir.get(), r.name.c_str(), 0777) != 0)
    return SetErr(err, FromErrno(errno, false)), false;
  return SetErr(err, 0), true;
}

bool RemoveDir(std::string_view path, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(path, &r)) return SetErr(err, e), false;
  if (!r.exists || !S_ISDIR(r.st.st_mode)) return SetErr(err, kErrPathNotFound), false;
  if (r.comps.empty() || EntryOnReadOnlyDrive(r)) return SetErr(err, kErrAccessDenied), false;
  const Drive& d = S().drives[r.drive];
  if (d.cur.size() >= r.comps.size() &&
      std::equal(r.comps.begin(), r.comps.end(), d.cur.begin(),
                 [](const Component& x, const Component& y) { return x.dos == y.dos; }))
    return SetErr(err, kErrCurrentDirectory), false;
  if (::unlinkat(r.EntryDir(), r.EntryName().c_str(), AT_REMOVEDIR) != 0)
    return SetErr(err, FromErrno(errno, false)), false;
  return SetErr(err, 0), true;
}

}  // namespace platform::dos
