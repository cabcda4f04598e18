// Resolving DOS paths: parsing, case-insensitive look-up through a cache of directory listings,
// the rule for symbolic links, and the walk from a drive's root descriptor that makes the
// kernel hold to what was checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <unordered_map>

#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"

namespace platform::dos::detail {

namespace {

struct Parsed {
  int drive = 0;
  std::vector<Component> comps;  // absolute, from the drive root; host spellings unresolved
};

// Parses a DOS path into an absolute list of upper-case components. Errors: 3 for an empty or
// over-long name, a bad character, a climb above the root, an unmapped drive, a device name.
uint16_t ParsePath(std::string_view path, Parsed* out) {
  if (path.empty() || path.size() > kMaxName) return kErrPathNotFound;
  State& s = S();
  int drive = s.curDrive;
  if (path.size() >= 2 && path[1] == ':') {
    const char d = UpperAscii(path[0]);
    if (d < 'A' || d > 'Z') return kErrPathNotFound;
    drive = d - 'A';
    path.remove_prefix(2);
  }
  if (!s.drives[drive].mapped) return kErrPathNotFound;
  out->drive = drive;
  out->comps.clear();
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  if (!absolute) out->comps = s.drives[drive].cur;
  if (absolute) path.remove_prefix(1);
  while (!path.empty()) {
    size_t cut = path.find_first_of("\\/");
    std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (part.empty()) return kErrPathNotFound;
    if (part == ".") continue;
    if (part == "..") {
      if (out->comps.empty()) return kErrPathNotFound;
      out->comps.pop_back();
      continue;
    }
    std::string name;
    if (!NormalizeName(part, true, &name)) return kErrPathNotFound;
    const size_t dot = name.find('.');
    if (IsDeviceName(std::string_view(name).substr(0, dot))) return kErrPathNotFound;
    out->comps.push_back({name, std::string()});
  }
  return 0;
}

// DOS names of the entries of host directories, so that a name not spelt in upper case is found
// without reading a large directory again for every look-up. A listing is kept only when the
// directory had not changed for two seconds before it was read (time stamps of a directory may
// not move between two changes close together), and it is used only while the directory's change
// time is the same.
struct DirListing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  std::unordered_map<std::string, std::string> names;  // DOS name -> host name
};

std::unordered_map<std::string, DirListing>& DirCache() {
  static std::unordered_map<std::string, DirListing> cache;
  return cache;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads a directory's DOS names: for each, the smallest host name that has it.
std::unordered_map<std::string, std::string> ReadNames(int dirFd) {
  std::unordered_map<std::string, std::string> names;
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const auto dos = HostToDosName(name);
    if (!dos) continue;
    auto [it, added] = names.emplace(*dos, name);
    if (!added && name < it->second) it->second = name;
  }
  ::closedir(d);
  return names;
}

}  // namespace

const Drive* DriveHolding(std::string_view real) {
  const Drive* best = nullptr;
  for (const Drive& d : S().drives) {
    if (!d.mapped) continue;
    const bool inside = d.root.empty() ||  // a drive at the host's root
                        (real.compare(0, d.root.size(), d.root) == 0 &&
                         (real.size() == d.root.size() || real[d.root.size()] == '/'));
    if (inside && (!best || d.root.size() > best->root.size())) best = &d;
  }
  return best;
}

bool InsideDrives(std::string_view real) {
  return DriveHolding(real) != nullptr;
}

Lookup StatEntry(const std::string& path, struct stat* st) {
  if (::lstat(path.c_str(), st) != 0) return Lookup::kMissing;
  if (!S_ISLNK(st->st_mode)) return Lookup::kFound;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return Lookup::kOutside;
  const bool inside = InsideDrives(real);
  std::free(real);
  if (!inside || ::stat(path.c_str(), st) != 0) return Lookup::kOutside;
  return Lookup::kFound;
}

namespace {

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Finds the host entry of a DOS name in the directory dirFd (host path hostDir, the key of the
// listing cache): the upper-case spelling first, then any entry whose name is a valid 8.3 name
// equal to it ignoring case (the smallest such host name when several are). st is the entry's
// own (a link is not followed).
bool FindEntry(int dirFd, const std::string& hostDir, const std::string& dosName, std::string* host,
               struct stat* st) {
  const std::string direct = DosToHostName(dosName);
  if (::fstatat(dirFd, direct.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
    *host = direct;
    return true;
  }
  const std::string dir = hostDir.empty() ? "/" : hostDir;
  struct stat ds;
  if (::fstat(dirFd, &ds) != 0 || !S_ISDIR(ds.st_mode)) return false;
  auto& cache = DirCache();
  auto it = cache.find(dir);
  const std::unordered_map<std::string, std::string>* names = nullptr;
  std::unordered_map<std::string, std::string> fresh;
  if (it != cache.end() && it->second.dev == ds.st_dev && it->second.ino == ds.st_ino &&
      SameTime(it->second.mtime, ds.st_mtim)) {
    names = &it->second.names;
  } else {
    if (it != cache.end()) cache.erase(it);
    fresh = ReadNames(dirFd);
    names = &fresh;
    if (::time(nullptr) - ds.st_mtim.tv_sec > 2) {
      if (cache.size() >= 64) cache.clear();
      DirListing& l = cache[dir];
      l.dev = ds.st_dev;
      l.ino = ds.st_ino;
      l.mtime = ds.st_mtim;
      l.names = std::move(fresh);
      names = &l.names;
    }
  }
  auto found = names->find(dosName);
  if (found == names->end()) return false;
  *host = found->second;
  return ::fstatat(dirFd, host->c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Follows the link at host path linkPath when it leads into a mapped drive: its target, as it is
// now, is walked again from the root descriptor of that drive, one directory at a time without
// following anything. dir and name then give the target (name "." for a drive's root), st its
// state. A link that leads outside the drives, nowhere, or through a link swapped in during the
// walk is kOutside. *readOnly tells whether that drive is a read-only medium.
Lookup FollowLink(const std::string& linkPath, HostFd* dir, std::string* name, struct stat* st,
                  bool* readOnly) {
  char* realBuf = ::realpath(linkPath.c_str(), nullptr);
  if (!realBuf) return Lookup::kOutside;
  const std::string real = realBuf;
  std::free(realBuf);
  const Drive* drive = DriveHolding(real);
  if (!drive || !drive->rootFd) return Lookup::kOutside;
  *readOnly = drive->readOnly;
  std::vector<std::string> parts;
  for (size_t pos = drive->root.size(); pos < real.size();) {
    const size_t next = real.find('/', pos + 1);
    const size_t end = next == std::string::npos ? real.size() : next;
    if (end > pos + 1) parts.push_back(real.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  HostFd cur(::fcntl(drive->rootFd->get(), F_DUPFD_CLOEXEC, 0));
  if (!cur.ok()) return Lookup::kOutside;
  if (parts.empty()) {
    if (::fstat(cur.get(), st) != 0) return Lookup::kOutside;
    *dir = std::move(cur);
    *name = ".";
    return Lookup::kFound;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    HostFd next(::openat(cur.get(), parts[i].c_str(), kDirFlags));
    if (!next.ok()) return Lookup::kOutside;
    cur = std::move(next);
  }
  if (::fstatat(cur.get(), parts.back().c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(st->st_mode))
    return Lookup::kOutside;
  *dir = std::move(cur);
  *name = parts.back();
  return Lookup::kFound;
}

}  // namespace

HostFd::~HostFd() {
  if (fd_ >= 0) ::close(fd_);
}

HostFd& HostFd::operator=(HostFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

int OpenRoot(const std::string& root) {
  return ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

Status Resolve(std::string_view path, Resolved* r) {
  Parsed p;
  if (uint16_t e = ParsePath(path, &p)) return Fail(e);
  const Drive& drive = S().drives[p.drive];
  if (!drive.rootFd) return Fail(kErrPathNotFound);
  std::string host = drive.root;
  HostFd cur(::fcntl(drive.rootFd->get(), F_DUPFD_CLOEXEC, 0));
  if (!cur.ok()) return Fail(kErrPathNotFound);
  r->linkDir = HostFd();
  r->linkName.clear();
  bool curReadOnly = drive.readOnly;  // of the directory cur, which a link may have moved
  r->entryOnReadOnly = r->objectOnReadOnly = curReadOnly;
  for (size_t i = 0; i < p.comps.size(); ++i) {
    Component& c = p.comps[i];
    const bool last = i + 1 == p.comps.size();
    struct stat st;
    if (!FindEntry(cur.get(), host, c.dos, &c.host, &st)) {
      if (!last) return Fail(kErrPathNotFound, "no such directory");
      c.host = DosToHostName(c.dos);
      r->host = host + "/" + c.host;
      r->exists = false;
      r->entryOnReadOnly = r->objectOnReadOnly = curReadOnly;
      r->drive = p.drive;
      r->comps = std::move(p.comps);
      r->dir = std::move(cur);
      r->name = c.host;
      return {};
    }
    HostFd dir;
    std::string name = c.host;
    bool targetReadOnly = curReadOnly;
    if (S_ISLNK(st.st_mode)) {
      if (FollowLink(host + "/" + c.host, &dir, &name, &st, &targetReadOnly) != Lookup::kFound)
        return Fail(kErrPathNotFound, "a link that leads outside the drives");
    }
    host += "/" + c.host;
    if (last) {
      if (dir.ok()) {
        r->linkDir = std::move(cur);
        r->linkName = c.host;
        r->dir = std::move(dir);
      } else {
        r->dir = std::move(cur);
      }
      r->name = name;
      r->st = st;
      r->entryOnReadOnly = curReadOnly;
      r->objectOnReadOnly = targetReadOnly;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(kErrPathNotFound, "not a directory");
    HostFd next(::openat(dir.ok() ? dir.get() : cur.get(), name.c_str(), kDirFlags));
    if (!next.ok()) return Fail(kErrPathNotFound);  // swapped for a link or removed since
    cur = std::move(next);
    curReadOnly = targetReadOnly;
  }
  if (p.comps.empty()) {
    r->entryOnReadOnly = r->objectOnReadOnly = curReadOnly;
    if (::fstat(cur.get(), &r->st) != 0) return Fail(kErrPathNotFound);
    r->dir = std::move(cur);
    r->name = ".";
  }
  r->host = host;
  r->exists = true;
  r->drive = p.drive;
  r->comps = std::move(p.comps);
  return {};
}

void ClearNameCache() {
  DirCache().clear();
}

}  // namespace platform::dos::detail

namespace platform::dos {

void DescribePath(std::string_view name, std::string* dosPath, std::string* hostPath) {
  using namespace detail;
  Parsed p;
  if (ParsePath(name, &p) != 0) {
    *dosPath = std::string(name);
    hostPath->clear();
    return;
  }
  *dosPath = std::string(1, static_cast<char>('A' + p.drive)) + ":\\";
  for (size_t i = 0; i < p.comps.size(); ++i) *dosPath += (i ? "\\" : "") + p.comps[i].dos;
  Resolved r;
  if (Resolve(name, &r).ok()) {
    *hostPath = r.host;
  } else {
    // A directory on the way is missing: the host path as a new entry would be spelt.
    *hostPath = S().drives[p.drive].root;
    for (const Component& c : p.comps) *hostPath += "/" + DosToHostName(c.dos);
  }
}

}  // namespace platform::dos
