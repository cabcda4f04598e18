// DOS file services over the host file system. The design (drive map, names, attributes, how
// sharing modes and region locks are kept in open-file-description locks) is described in
// docs/files.md.
#include "platform/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"

namespace plat::dos {

namespace {

// ---------------------------------------------------------------------------------------------
// Drives

struct Component {
  std::string dos;   // upper-case DOS name
  std::string host;  // the host's spelling
};

struct Drive {
  bool mapped = false;
  std::string root;            // host directory, absolute, without a trailing '/'
  std::vector<Component> cur;  // current directory below the root
};

struct State {
  Drive drives[26];
  int curDrive = 2;
  Version version;
};

State& S() {
  static State s;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Names

constexpr size_t kMaxName = 64;

bool ValidNameChar(uint8_t c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool IsDeviceName(std::string_view base) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  return false;
}

// Splits a DOS name into base and extension after upper-casing. With truncate, an over-long base
// or extension is cut to 8 or 3 characters as DOS does with names given to it; without, such a
// name is invalid (used for host names). Returns false for an invalid name.
bool NormalizeName(std::string_view in, bool truncate, std::string* out) {
  std::string base, ext;
  bool dot = false;
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (!ValidNameChar(c)) return false;
    (dot ? ext : base) += UpperAscii(ch);
  }
  if (base.empty()) return false;
  if (dot && ext.empty() && !truncate) return false;
  if (base.size() > 8 || ext.size() > 3) {
    if (!truncate) return false;
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
  }
  *out = ext.empty() ? base : base + "." + ext;
  return true;
}

// Host spelling of a DOS name: ASCII as it is, code page 437 letters in UTF-8.
std::string DosToHostName(std::string_view dos) {
  std::string out;
  for (char ch : dos) {
    if (static_cast<uint8_t>(ch) < 0x80)
      out += ch;
    else
      out += Cp437ToUtf8(std::string_view(&ch, 1));
  }
  return out;
}

// DOS name of a host entry, or nullopt when the host name is no valid 8.3 name.
std::optional<std::string> HostToDosName(const std::string& host) {
  if (host == "." || host == "..") return std::nullopt;
  bool ascii = true;
  for (char ch : host)
    if (static_cast<uint8_t>(ch) >= 0x80) ascii = false;
  std::string cp = ascii ? host : Utf8ToCp437(host);
  if (!ascii && DosToHostName(cp) != host) return std::nullopt;
  std::string dos;
  if (!NormalizeName(cp, false, &dos)) return std::nullopt;
  // A host file called "con.txt" has no DOS name: DOS would take it for the device.
  if (IsDeviceName(std::string_view(dos).substr(0, dos.find('.')))) return std::nullopt;
  return dos;
}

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
std::unordered_map<std::string, std::string> ReadNames(const std::string& dir) {
  std::unordered_map<std::string, std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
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

// Whether a canonical host path lies inside a mapped drive.
bool InsideDrives(std::string_view real) {
  for (const Drive& d : S().drives) {
    if (!d.mapped) continue;
    if (d.root.empty()) return true;  // a drive at the host's root
    if (real.compare(0, d.root.size(), d.root) == 0 &&
        (real.size() == d.root.size() || real[d.root.size()] == '/'))
      return true;
  }
  return false;
}

enum class Lookup { kFound, kMissing, kOutside };

// Stats a host entry. A symbolic link is followed only when it leads into a mapped drive (a
// directory the sysop linked in and mapped too); one that leads elsewhere, or nowhere, is never
// followed, so that a link dropped into a BBS directory (an archive's member, say) cannot make a
// program read or overwrite a host file outside the drives.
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

// Finds the host entry of a DOS name in a host directory: the upper-case spelling first, then any
// entry whose name is a valid 8.3 name equal to it ignoring case (the smallest such host name
// when several are).
Lookup FindEntry(const std::string& hostDir, const std::string& dosName, std::string* host,
                 struct stat* st) {
  const std::string direct = DosToHostName(dosName);
  if (const Lookup l = StatEntry(hostDir + "/" + direct, st); l != Lookup::kMissing) {
    *host = direct;
    return l;
  }
  const std::string dir = hostDir.empty() ? "/" : hostDir;
  struct stat ds;
  if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return Lookup::kMissing;
  auto& cache = DirCache();
  auto it = cache.find(dir);
  const std::unordered_map<std::string, std::string>* names = nullptr;
  std::unordered_map<std::string, std::string> fresh;
  if (it != cache.end() && it->second.dev == ds.st_dev && it->second.ino == ds.st_ino &&
      SameTime(it->second.mtime, ds.st_mtim)) {
    names = &it->second.names;
  } else {
    if (it != cache.end()) cache.erase(it);
    fresh = ReadNames(dir);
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
  if (found == names->end()) return Lookup::kMissing;
  *host = found->second;
  return StatEntry(hostDir + "/" + *host, st);
}

struct Resolved {
  std::string host;  // host path (for a missing last component: with its upper-case name)
  bool exists = false;
  struct stat st {};
  int drive = 0;
  std::vector<Component> comps;
};

// Resolves a DOS path on the host. Missing directories on the way give 3; a missing last
// component is not an error (exists = false).
uint16_t Resolve(std::string_view path, Resolved* r) {
  Parsed p;
  if (uint16_t e = ParsePath(path, &p)) return e;
  std::string host = S().drives[p.drive].root;
  for (size_t i = 0; i < p.comps.size(); ++i) {
    Component& c = p.comps[i];
    const bool last = i + 1 == p.comps.size();
    struct stat st;
    const Lookup l = FindEntry(host, c.dos, &c.host, &st);
    if (l == Lookup::kOutside) return kErrPathNotFound;
    if (l == Lookup::kMissing) {
      if (!last) return kErrPathNotFound;
      c.host = DosToHostName(c.dos);
      r->host = host + "/" + c.host;
      r->exists = false;
      r->drive = p.drive;
      r->comps = std::move(p.comps);
      return 0;
    }
    host += "/" + c.host;
    if (!last && !S_ISDIR(st.st_mode)) return kErrPathNotFound;
    if (last) r->st = st;
  }
  if (p.comps.empty() && ::stat(host.empty() ? "/" : host.c_str(), &r->st) != 0)
    return kErrPathNotFound;
  r->host = host;
  r->exists = true;
  r->drive = p.drive;
  r->comps = std::move(p.comps);
  return 0;
}

uint16_t FromErrno(int e, bool lastComponent = true) {
  switch (e) {
    case 0:
      return 0;
    case ENOENT:
      return lastComponent ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EINVAL:
      return kErrInvalidFunction;
    case EAGAIN:
      return kErrLockViolation;
    default:  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, EEXIST, ENOTEMPTY and the rest
      return kErrAccessDenied;
  }
}

bool ReadOnlyMode(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

// Hidden, system and archive from the user.DOSATTRIB extended attribute ("0x22" and the like),
// or nullopt when the file has none in that form.
std::optional<uint8_t> XattrBits(const std::string& host) {
  char buf[64];
  const ssize_t n = ::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  if (n < 3) return std::nullopt;
  buf[n] = 0;
  if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(buf + 2, &end, 16);
  if (end == buf + 2) return std::nullopt;
  return static_cast<uint8_t>(v & (kAttrHidden | kAttrSystem | kAttrArchive));
}

uint8_t AttributesOf(const std::string& host, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
  if (ReadOnlyMode(st)) attr |= kAttrReadOnly;
  if (auto x = XattrBits(host))
    attr |= *x;
  else if (!S_ISDIR(st.st_mode))
    attr |= kAttrArchive;
  return attr;
}

uint32_t PackedTimeOf(time_t t) {
  struct tm tm {};
  ::localtime_r(&t, &tm);
  DosDateTime dt{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return PackTime(dt);
}

// ---------------------------------------------------------------------------------------------
// Sharing: each open handle holds shared open-file-description locks on sentinel bytes far above
// any region a DOS program can lock; an open sets its own sentinels first and then looks for
// conflicting sentinels of other open files.

constexpr off_t kSentinelBase = off_t{1} << 40;
enum Sentinel : off_t {
  kCompat = 0,     // an open in compatibility mode
  kShared = 1,     // an open with a sharing mode
  kHasRead = 2,    // an open with read access
  kHasWrite = 3,   // an open with write access
  kDenyRead = 4,   // an open that denies reading to others
  kDenyWrite = 5,  // an open that denies writing to others
  kSentinels = 6
};
constexpr off_t kGate = kSentinelBase + 16;  // held only while an open checks its sentinels

bool SetLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file holds a lock on the range that conflicts with a lock of type.
bool OthersLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Calls fn(start, length) for each run of neighbouring sentinels in a bit set; stops at the
// first false.
template <typename Fn>
bool ForEachRun(unsigned bits, Fn&& fn) {
  for (int i = 0; i < kSentinels;) {
    if (!(bits & (1u << i))) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < kSentinels && (bits & (1u << j))) ++j;
    if (!fn(kSentinelBase + i, static_cast<off_t>(j - i))) return false;
    i = j;
  }
  return true;
}

// Takes the sentinels of an open with the given access (0 read, 1 write, 2 both) and sharing
// (0 compatibility .. 4 deny none); false when the open conflicts with another open file.
//
// Sentinels are set before the conflicts are looked for, so of two opens racing each other the
// later one always sees the earlier. A handle that can hold an exclusive lock also takes the gate
// byte for the few microseconds of the check, so that gate holders never see each other's
// passing sentinels; the gate is only tried, never waited for.
bool TakeShare(int fd, int access, int sharing, bool writableFd) {
  const bool reads = access != 1, writes = access != 0;
  const bool deniesRead = sharing == 1 || sharing == 3;
  const bool deniesWrite = sharing == 1 || sharing == 2;
  auto bit = [](Sentinel s) { return 1u << s; };
  unsigned mine = 0, conflicts = 0;
  if (sharing == 0) {
    mine = bit(kCompat);
    conflicts = bit(kShared);
  } else {
    mine = bit(kShared);
    conflicts = bit(kCompat);
    if (reads) mine |= bit(kHasRead), conflicts |= bit(kDenyRead);
    if (writes) mine |= bit(kHasWrite), conflicts |= bit(kDenyWrite);
    if (deniesRead) mine |= bit(kDenyRead), conflicts |= bit(kHasRead);
    if (deniesWrite) mine |= bit(kDenyWrite), conflicts |= bit(kHasWrite);
  }
  const bool gated = writableFd && SetLock(fd, F_WRLCK, kGate, 1);
  bool ok =
      ForEachRun(mine, [&](off_t start, off_t len) { return SetLock(fd, F_RDLCK, start, len); }) &&
      ForEachRun(conflicts,
                 [&](off_t start, off_t len) { return !OthersLock(fd, F_WRLCK, start, len); });
  if (!ok) SetLock(fd, F_UNLCK, kSentinelBase, kSentinels);
  if (gated) SetLock(fd, F_UNLCK, kGate, 1);
  return ok;
}

// True when any other open file of the host file has a handle on it through these services (or
// another program holds a lock over the sentinels).
bool OpenElsewhere(const std::string& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = OthersLock(fd, F_WRLCK, kSentinelBase, kSentinels);
  ::close(fd);
  return held;
}

// ---------------------------------------------------------------------------------------------
// Handles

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

void SetErr(uint16_t* err, uint16_t code) {
  if (err) *err = code;
}

// Opens a regular host file without blocking on odd files; -1 with errno set.
int OpenRegular(const std::string& host, int flags) {
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(fd);
    errno = e;
    return -1;
  }
  // O_NONBLOCK stays: it means nothing for a regular file.
  return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool ConfigureDrives(std::string_view setting, std::string* why) {
  auto fail = [&](const std::string& msg) {
    if (why) *why = msg;
    return false;
  };
  Drive drives[26];
  std::vector<int> order;
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  setting = trim(setting);
  const bool noSetting = setting.empty();
  char cwdBuf[4096];
  const bool haveCwd = ::getcwd(cwdBuf, sizeof cwdBuf) != nullptr;
  const int cwdError = errno;
  const std::string cwd = haveCwd ? cwdBuf : "/";
  if (noSetting) {
    // Without a setting C: is where the program started; never the whole host when that place
    // cannot be told (a directory removed under it).
    if (!haveCwd) return fail(std::string("current directory: ") + std::strerror(cwdError));
    drives[2].mapped = true;
    drives[2].root = cwd == "/" ? "" : cwd;
    order.push_back(2);
  } else {
    while (!setting.empty()) {
      const size_t cut = setting.find(';');
      std::string_view item = trim(setting.substr(0, cut));
      setting = cut == std::string_view::npos ? std::string_view() : setting.substr(cut + 1);
      if (item.empty()) continue;
      if (item.size() < 3 || item[1] != '=')
        return fail("expected D=/dir, got \"" + std::string(item) + "\"");
      const char d = UpperAscii(item[0]);
      if (d < 'A' || d > 'Z') return fail("bad drive letter in \"" + std::string(item) + "\"");
      if (drives[d - 'A'].mapped) return fail(std::string("drive ") + d + ": mapped twice");
      const std::string dir(trim(item.substr(2)));
      if (dir.empty() || dir[0] != '/')
        return fail("drive " + std::string(1, d) + ": needs an absolute directory");
      char* real = ::realpath(dir.c_str(), nullptr);
      if (!real)
        return fail("drive " + std::string(1, d) + ": " + dir + ": " + std::strerror(errno));
      std::string root = real;
      std::free(real);
      struct stat st;
      if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("drive " + std::string(1, d) + ": " + dir + " is not a directory");
      drives[d - 'A'].mapped = true;
      drives[d - 'A'].root = root == "/" ? "" : root;
      order.push_back(d - 'A');
    }
    if (order.empty()) return fail("no drive mapped");
  }
  State& s = S();
  for (int i = 0; i < 26; ++i) s.drives[i] = drives[i];
  DirCache().clear();
  s.curDrive = order.front();
  if (!noSetting) {
    // The current drive and directory follow the host's current directory when it lies inside
    // a mapped drive and every directory on the way has a DOS name.
    for (int d : order) {
      const std::string& root = s.drives[d].root;
      const std::string prefix = root + "/";
      if (cwd != root && cwd.compare(0, prefix.size(), prefix) != 0 && !(root.empty())) continue;
      std::vector<Component> comps;
      bool ok = true;
      std::string rest = cwd.size() > root.size() ? cwd.substr(root.size() + 1) : "";
      size_t pos = 0;
      while (ok && pos < rest.size()) {
        size_t cut = rest.find('/', pos);
        if (cut == std::string::npos) cut = rest.size();
        const std::string part = rest.substr(pos, cut - pos);
        const auto dos = HostToDosName(part);
        if (!dos)
          ok = false;
        else
          comps.push_back({*dos, part});
        pos = cut + 1;
      }
      if (!ok) continue;
      s.curDrive = d;
      s.drives[d].cur = comps;
      break;
    }
  }
  return true;
}

std::string HostPath(std::string_view dosPath, uint16_t* err) {
  Resolved r;
  const uint16_t e = Resolve(dosPath, &r);
  SetErr(err, e);
  return e ? std::string() : (r.host.empty() ? "/" : r.host);
}

Version DosVersion() {
  return S().version;
}
void SetDosVersion(Version v) {
  S().version = v;
}

int Open(std::string_view name, uint8_t mode, uint16_t* err) {
  const int access = mode & 0x07;
  int sharing = (mode >> 4) & 0x07;
  if (access > 2 || sharing > 4) return SetErr(err, kErrInvalidAccess), -1;
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), -1;
  if (!r.exists) return SetErr(err, kErrFileNotFound), -1;
  if (!S_ISREG(r.st.st_mode)) return SetErr(err, kErrAccessDenied), -1;
  const bool readOnly = ReadOnlyMode(r.st);
  if (readOnly && access != 0) return SetErr(err, kErrAccessDenied), -1;
  // A read in compatibility mode of a read-only file shares like a read that denies writing.
  if (readOnly && sharing == 0) sharing = 2;
  const int fd = OpenRegular(r.host, access == 0 ? O_RDONLY : O_RDWR);
  if (fd < 0) return SetErr(err, FromErrno(errno)), -1;
  if (!TakeShare(fd, access, sharing, access != 0)) {
    ::close(fd);
    return SetErr(err, kErrAccessDenied), -1;
  }
  const int h = NewHandle(fd, access, access != 0);
  if (h < 0) {
    ::close(fd);
    return SetErr(err, kErrTooManyOpenFiles), -1;
  }
  SetErr(err, 0);
  return h;
}

int Create(std::string_view name, uint8_t attr, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), -1;
  if (r.comps.empty()) return SetErr(err, kErrAccessDenied), -1;
  if (r.exists && (!S_ISREG(r.st.st_mode) || ReadOnlyMode(r.st)))
    return SetErr(err, kErrAccessDenied), -1;
  const bool created = !r.exists;
  int fd = -1;
  if (created) {
    fd = ::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Made by someone else a moment ago; a link put there meanwhile is not followed.
    if (fd < 0 && errno == EEXIST) fd = OpenRegular(r.host, O_RDWR | O_NOFOLLOW);
  } else {
    fd = OpenRegular(r.host, O_RDWR);
  }
  if (fd < 0) return SetErr(err, FromErrno(errno)), -1;
  // Another open of the file keeps it from being truncated under it.
  if (!TakeShare(fd, 2, 0, true)) {
    ::close(fd);
    return SetErr(err, kErrAccessDenied), -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return SetErr(err, FromErrno(e)), -1;
  }
  if (attr & kAttrReadOnly) {
    struct stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  if (attr & (kAttrHidden | kAttrSystem)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%x", attr & (kAttrHidden | kAttrSystem | kAttrArchive));
    ::fsetxattr(fd, "user.DOSATTRIB", buf, std::strlen(buf), 0);
  }
  const int h = NewHandle(fd, 2, true);
  if (h < 0) {
    ::close(fd);
    return SetErr(err, kErrTooManyOpenFiles), -1;
  }
  SetErr(err, 0);
  return h;
}

int32_t Read(int handle, void* buf, uint16_t count, uint16_t* err) {
  HandleEntry* h = Entry(handle);
  if (!h) return SetErr(err, kErrInvalidHandle), -1;
  if (h->access == 1) return SetErr(err, kErrAccessDenied), -1;
  if (count == 0) return SetErr(err, 0), 0;
  const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  // Bytes another process has locked cannot be read until it unlocks them.
  if (pos >= 0 && OthersLock(h->fd, F_RDLCK, pos, count)) return SetErr(err, kErrAccessDenied), -1;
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
  if (OthersLock(h->fd, F_WRLCK, pos, count)) return SetErr(err, kErrAccessDenied), -1;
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

bool Erase(std::string_view name, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), false;
  if (!r.exists) return SetErr(err, kErrFileNotFound), false;
  if (!S_ISREG(r.st.st_mode) || ReadOnlyMode(r.st)) return SetErr(err, kErrAccessDenied), false;
  if (OpenElsewhere(r.host)) return SetErr(err, kErrAccessDenied), false;
  if (::unlink(r.host.c_str()) != 0) return SetErr(err, FromErrno(errno)), false;
  return SetErr(err, 0), true;
}

bool Rename(std::string_view from, std::string_view to, uint16_t* err) {
  Resolved a, b;
  if (uint16_t e = Resolve(from, &a)) return SetErr(err, e), false;
  if (!a.exists || a.comps.empty()) return SetErr(err, kErrFileNotFound), false;
  if (uint16_t e = Resolve(to, &b)) return SetErr(err, e), false;
  if (b.comps.empty()) return SetErr(err, kErrAccessDenied), false;
  if (a.drive != b.drive) return SetErr(err, kErrNotSameDevice), false;
  if (b.exists && b.host != a.host) return SetErr(err, kErrAccessDenied), false;
  if (S_ISREG(a.st.st_mode) && OpenElsewhere(a.host)) return SetErr(err, kErrAccessDenied), false;
  // A new name is spelt in upper case, also when only its case changes.
  std::string target = b.host;
  if (b.exists) {
    target = b.host.substr(0, b.host.size() - b.comps.back().host.size()) +
             DosToHostName(b.comps.back().dos);
  }
  if (target == a.host) return SetErr(err, 0), true;
  if (::renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, target.c_str(),
                  b.exists ? 0 : RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return SetErr(err, FromErrno(errno)), false;
    if (::rename(a.host.c_str(), target.c_str()) != 0) return SetErr(err, FromErrno(errno)), false;
  }
  return SetErr(err, 0), true;
}

bool MakeDir(std::string_view path, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(path, &r)) return SetErr(err, e), false;
  if (r.exists || r.comps.empty()) return SetErr(err, kErrAccessDenied), false;
  if (::mkdir(r.host.c_str(), 0777) != 0) return SetErr(err, FromErrno(errno, false)), false;
  return SetErr(err, 0), true;
}

bool RemoveDir(std::string_view path, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(path, &r)) return SetErr(err, e), false;
  if (!r.exists || !S_ISDIR(r.st.st_mode)) return SetErr(err, kErrPathNotFound), false;
  if (r.comps.empty()) return SetErr(err, kErrAccessDenied), false;
  const Drive& d = S().drives[r.drive];
  if (d.cur.size() >= r.comps.size() &&
      std::equal(r.comps.begin(), r.comps.end(), d.cur.begin(),
                 [](const Component& x, const Component& y) { return x.dos == y.dos; }))
    return SetErr(err, kErrCurrentDirectory), false;
  if (::rmdir(r.host.c_str()) != 0) return SetErr(err, FromErrno(errno, false)), false;
  return SetErr(err, 0), true;
}

bool ChangeDir(std::string_view path, uint16_t* err) {
  if (path.size() == 2 && path[1] == ':') {
    const char d = UpperAscii(path[0]);
    if (d < 'A' || d > 'Z' || !S().drives[d - 'A'].mapped)
      return SetErr(err, kErrInvalidDrive), false;
    S().curDrive = d - 'A';
    return SetErr(err, 0), true;
  }
  Resolved r;
  if (uint16_t e = Resolve(path, &r)) return SetErr(err, e), false;
  if (!r.exists || !S_ISDIR(r.st.st_mode)) return SetErr(err, kErrPathNotFound), false;
  S().drives[r.drive].cur = r.comps;
  S().curDrive = r.drive;
  return SetErr(err, 0), true;
}

std::string GetCurDir(int drive, uint16_t* err) {
  const int d = drive == 0 ? S().curDrive : drive - 1;
  if (d < 0 || d >= 26 || !S().drives[d].mapped)
    return SetErr(err, kErrInvalidDrive), std::string();
  std::string out(1, static_cast<char>('A' + d));
  out += ":\\";
  const auto& cur = S().drives[d].cur;
  for (size_t i = 0; i < cur.size(); ++i) {
    if (i) out += '\\';
    out += cur[i].dos;
  }
  SetErr(err, 0);
  return out;
}

int GetDrive() {
  return S().curDrive;
}

bool SetDrive(int drive) {
  if (drive < 0 || drive >= 26 || !S().drives[drive].mapped) return false;
  S().curDrive = drive;
  return true;
}

int64_t DiskFree(int drive) {
  const int d = drive == 0 ? S().curDrive : drive - 1;
  if (d < 0 || d >= 26 || !S().drives[d].mapped) return -1;
  const std::string& root = S().drives[d].root;
  struct statvfs v;
  if (::statvfs(root.empty() ? "/" : root.c_str(), &v) != 0) return -1;
  return static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
}

// ---------------------------------------------------------------------------------------------
// Directory search

namespace {

// The 11-character form of a search pattern's last component: base padded to 8, extension to
// 3, '*' filling the rest of its field with '?'.
bool PatternFields(std::string_view pat, std::string* fields) {
  std::string base, ext;
  bool dot = false;
  for (char ch : pat) {
    if (ch == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    const auto c = static_cast<uint8_t>(ch);
    if (ch != '*' && ch != '?' && !ValidNameChar(c)) return false;
    (dot ? ext : base) += UpperAscii(ch);
  }
  auto field = [](const std::string& in, size_t width) {
    std::string out;
    for (char c : in) {
      if (out.size() >= width) break;
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out += c;
    }
    out.resize(width, ' ');
    return out;
  };
  *fields = field(base, 8) + field(ext, 3);
  return true;
}

std::string NameFields(const std::string& dos) {
  const size_t dot = dos.find('.');
  std::string base = dos.substr(0, dot), ext = dot == std::string::npos ? "" : dos.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

bool FieldsMatch(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// Whether an entry with attributes attr is returned for a search mask: ordinary and read-only
// entries always; hidden, system and directory entries only when the mask asks for them.
bool MaskAdmits(uint8_t mask, uint8_t attr) {
  const uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

bool NextMatch(SearchRec* rec, uint16_t* err) {
  while (rec->next < rec->entries.size()) {
    const auto& [dosName, hostName] = rec->entries[rec->next++];
    const std::string host = rec->hostDir + "/" + hostName;
    struct stat st;
    if (StatEntry(host, &st) != Lookup::kFound) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    const uint8_t attr = AttributesOf(host, st);
    if (!MaskAdmits(rec->mask, attr)) continue;
    rec->attr = attr;
    rec->time = PackedTimeOf(st.st_mtime);
    rec->size =
        S_ISDIR(st.st_mode) ? 0 : static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
    rec->name = dosName;
    return SetErr(err, 0), true;
  }
  return SetErr(err, kErrNoMoreFiles), false;
}

}  // namespace

bool FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec* rec, uint16_t* err) {
  rec->entries.clear();
  rec->next = 0;
  rec->mask = attrMask;
  if (pattern.empty() || pattern.size() > kMaxName) return SetErr(err, kErrPathNotFound), false;
  size_t cut = pattern.find_last_of("\\/");
  std::string dirPart, last;
  if (cut == std::string_view::npos) {
    if (pattern.size() >= 2 && pattern[1] == ':') {
      dirPart = std::string(pattern.substr(0, 2)) + ".";
      last = pattern.substr(2);
    } else {
      dirPart = ".";
      last = pattern;
    }
  } else {
    dirPart = std::string(pattern.substr(0, cut + 1));
    if (dirPart.back() != ':' && dirPart.size() > 1 && !(dirPart.size() == 3 && dirPart[1] == ':'))
      dirPart.pop_back();
    last = pattern.substr(cut + 1);
    if (dirPart == "\\" || dirPart == "/") dirPart = "\\.";
  }
  if (last.empty()) return SetErr(err, kErrNoMoreFiles), false;
  // A search for the volume label alone finds only the label, and a mapped drive has none.
  if (attrMask == kAttrVolume) return SetErr(err, kErrNoMoreFiles), false;
  if (dirPart.size() == 3 && dirPart[1] == ':') dirPart += ".";
  std::string fields;
  if (!PatternFields(last, &fields)) return SetErr(err, kErrPathNotFound), false;
  Resolved dir;
  if (uint16_t e = Resolve(dirPart, &dir)) return SetErr(err, e), false;
  if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return SetErr(err, kErrPathNotFound), false;
  rec->hostDir = dir.host;
  rec->pattern = fields;
  DIR* d = ::opendir(dir.host.empty() ? "/" : dir.host.c_str());
  if (!d) return SetErr(err, FromErrno(errno, false)), false;
  std::vector<std::pair<std::string, std::string>> found;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const auto dos = HostToDosName(name);
    if (!dos || !FieldsMatch(fields, NameFields(*dos))) continue;
    found.emplace_back(*dos, name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  // Two host names that differ only in case show once, as the one that an open would find.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; }),
              found.end());
  // Below a drive's root the directory's own "." and ".." entries come first.
  if (!dir.comps.empty() && (attrMask & kAttrDirectory) &&
      fields.find_first_not_of('?') == std::string::npos) {
    found.insert(found.begin(), {{".", "."}, {"..", ".."}});
  }
  rec->entries = std::move(found);
  if (!NextMatch(rec, err)) return false;
  return true;
}

bool FindNext(SearchRec* rec, uint16_t* err) {
  return NextMatch(rec, err);
}

// ---------------------------------------------------------------------------------------------

uint32_t PackTime(const DosDateTime& dt) {
  int year = dt.year, month = dt.month, day = dt.day;
  int hour = dt.hour, minute = dt.minute, second = dt.second;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  if (year > 2107) year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  const uint32_t date =
      static_cast<uint32_t>((year - 1980) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  const uint32_t time =
      static_cast<uint32_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
  return date << 16 | time;
}

DosDateTime UnpackTime(uint32_t packed) {
  const uint32_t date = packed >> 16, time = packed & 0xFFFF;
  DosDateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 0x0F);
  dt.day = static_cast<int>(date & 0x1F);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 0x3F);
  dt.second = static_cast<int>((time & 0x1F) * 2);
  return dt;
}

DosDateTime Now() {
  const DateTime t = GetClock().Now();
  return DosDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

}  // namespace plat::dos
