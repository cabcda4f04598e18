// The drive map and the resolution of DOS paths to host entries, shared by the file services.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dosfs.h"

namespace plat::dos::detail {

struct Component {
  std::string dos;   // upper-case DOS name
  std::string host;  // the host's spelling
};

struct Drive {
  bool mapped = false;
  bool readOnly = false;       // a read-only medium (":ro" in the setting)
  std::string root;            // host directory, absolute, without a trailing '/'
  std::vector<Component> cur;  // current directory below the root
};

struct State {
  Drive drives[26];
  int curDrive = 2;
  Version version;
};

// The services' one state: drives, current drive, reported version.
State& S();

// Whether a canonical host path lies inside a mapped drive.
bool InsideDrives(std::string_view real);

enum class Lookup { kFound, kMissing, kOutside };

// Stats a host entry. A symbolic link is followed only when it leads into a mapped drive (a
// directory the sysop linked in and mapped too); one that leads elsewhere, or nowhere, is never
// followed, so that a link dropped into a BBS directory (an archive's member, say) cannot make a
// program read or overwrite a host file outside the drives.
Lookup StatEntry(const std::string& path, struct stat* st);

struct Resolved {
  std::string host;  // host path (for a missing last component: with its upper-case name)
  bool exists = false;
  struct stat st {};
  int drive = 0;
  std::vector<Component> comps;
};

// Resolves a DOS path on the host. Missing directories on the way give 3; a missing last
// component is not an error (exists = false).
uint16_t Resolve(std::string_view path, Resolved* r);

// Whether a resolved path lies on a drive the map marks read-only.
inline bool OnReadOnlyDrive(const Resolved& r) {
  return S().drives[r.drive].readOnly;
}

// Forgets the directory listings kept for case-insensitive look-ups (a new drive map).
void ClearNameCache();

}  // namespace plat::dos::detail
