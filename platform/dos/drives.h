// The drive map and the resolution of DOS paths to host entries, shared by the file services.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dosfs.h"

namespace platform::dos::detail {

// A host descriptor, closed with its owner.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd();
  HostFd(HostFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HostFd& operator=(HostFd&& o) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Component {
  std::string dos;   // upper-case DOS name
  std::string host;  // the host's spelling
};

struct Drive {
  bool mapped = false;
  bool readOnly = false;  // a read-only medium (":ro" in the setting)
  std::string root;       // host directory, absolute, without a trailing '/'
  // The root held open from the moment the drive was mapped: every path is walked from it.
  std::shared_ptr<HostFd> rootFd;
  std::vector<Component> cur;  // current directory below the root
};

struct State {
  Drive drives[26];
  int curDrive = 2;
  Version version;
};

// The services' one state: drives, current drive, reported version.
State& S();

// The mapped drive a canonical host path lies in (the one with the longest root when drives
// nest), or nullptr.
const Drive* DriveHolding(std::string_view real);
bool InsideDrives(std::string_view real);

enum class Lookup { kFound, kMissing, kOutside };

// Stats a host entry. A symbolic link is followed only when it leads into a mapped drive (a
// directory the sysop linked in and mapped too); one that leads elsewhere, or nowhere, is never
// followed, so that a link dropped into a BBS directory (an archive's member, say) cannot make a
// program read or overwrite a host file outside the drives. By path: the directory search uses it
// for what it lists; everything that opens or changes a file goes through Resolve.
Lookup StatEntry(const std::string& path, struct stat* st);

// Where a DOS path lies on the host. Every directory on the way was opened without following a
// link the walk had not checked itself (a link is followed only by walking its target again from
// the root of the mapped drive it leads into), so the descriptors stand for what was checked
// even when names are swapped on the host meanwhile. Operations act through them with *at calls
// and O_NOFOLLOW: a link put in place after the check is refused by the kernel (path not found),
// never followed.
struct Resolved {
  std::string host;  // host path as named (for a missing last component: its upper-case name)
  bool exists = false;
  struct stat st {};  // of the object (a final link followed)
  int drive = 0;
  // Whether the directory holding the entry, and the one holding what it leads to, lie on a drive
  // the map marks read-only. They differ from the named drive's mark where the path passes
  // through a link into another drive.
  bool entryOnReadOnly = false;
  bool objectOnReadOnly = false;
  std::vector<Component> comps;
  // The object: name in directory dir ("." for a drive's root). For a missing last component,
  // the name it would be created under.
  HostFd dir;
  std::string name;
  // When the last component is a link: the directory entry itself (erase and rename act on the
  // entry, not on what it leads to).
  HostFd linkDir;
  std::string linkName;

  int EntryDir() const { return linkDir.ok() ? linkDir.get() : dir.get(); }
  const std::string& EntryName() const { return linkDir.ok() ? linkName : name; }
};

// Resolves a DOS path on the host. Missing directories on the way give 3; a missing last
// component is not an error (exists = false).
Status Resolve(std::string_view path, Resolved* r);

// Opens a root descriptor for a drive's host directory ("" for the host's root); -1 with errno.
int OpenRoot(const std::string& root);

// Whether changing a resolved path's directory entry (erase, rename, remove) or what it leads to
// (write, create, a new entry in it) would change a drive the map marks read-only.
inline bool EntryOnReadOnlyDrive(const Resolved& r) {
  return r.entryOnReadOnly;
}
inline bool ObjectOnReadOnlyDrive(const Resolved& r) {
  return r.objectOnReadOnly;
}

// Forgets the directory listings kept for case-insensitive look-ups (a new drive map).
void ClearNameCache();

}  // namespace platform::dos::detail
