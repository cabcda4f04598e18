// The drive map, current drive and directories, free space and the reported version.
#include "platform/dos/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"
#include "platform/runtime.h"

namespace platform::dos {

namespace detail {

// Keeps the table of 26 drives, the current drive and the reported version in one function-local
// static, created on first use, that the calls below read or change. ConfigureDrives replaces the
// whole table and picks the starting drive, MapExtraDrive adds one read-only entry, and ChangeDir
// and SetDrive move within what is mapped. Paths with more than a bare drive letter go through
// Resolve. Internal drive indexes count from 0 = A:, while several calls take 0 as the current
// drive and 1 as A:.
State& S() {
  static State s;
  return s;
}

}  // namespace detail

using namespace detail;

// How much of a setting's part a message shows.
constexpr size_t kShownSettingBytes = 60;

// Works in two phases: the setting is parsed and each root opened into local variables, and the
// shared state is touched only after the last possible failure, so a refused setting leaves the
// old map in force.
Status ConfigureDrives(std::string_view setting) {
  auto fail = [](const std::string& msg) { return Status{kErrInvalidFunction, msg}; };
  // A part of the setting as the reason shows it (it goes to a terminal).
  auto shown = [](std::string_view part) { return ShownOutsideText(part, kShownSettingBytes); };
  Drive drives[26];
  // Drive indexes in the order the setting names them; the first becomes the default current
  // drive.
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
    // The host's root is kept as an empty string, so that appending "/" and a name never doubles
    // the slash.
    drives[2].root = cwd == "/" ? "" : cwd;
    order.push_back(2);
  } else {
    while (!setting.empty()) {
      const size_t cut = setting.find(';');
      std::string_view item = trim(setting.substr(0, cut));
      // Without the npos case, cut + 1 would wrap to 0 and the same last part would be parsed
      // forever.
      setting = cut == std::string_view::npos ? std::string_view() : setting.substr(cut + 1);
      // Empty parts are skipped, so a trailing ";" does no harm; a setting of nothing but ";" ends
      // at the "no drive mapped" check.
      if (item.empty()) continue;
      // The size test comes first so that item[1] exists; "D=" is refused here and "D=/" is the
      // shortest part accepted.
      if (item.size() < 3 || item[1] != '=')
        return fail("expected D=/dir, got \"" + shown(item) + "\"");
      const char d = UpperAscii(item[0]);
      if (d < 'A' || d > 'Z') return fail("bad drive letter in \"" + shown(item) + "\"");
      if (drives[d - 'A'].mapped) return fail(std::string("drive ") + d + ": mapped twice");
      std::string_view dirPart = trim(item.substr(2));
      // "D=/mnt/cdrom:ro": a read-only medium, whatever the host would allow.
      const bool readOnly = dirPart.size() > 3 && dirPart.substr(dirPart.size() - 3) == ":ro";
      if (readOnly) dirPart = trim(dirPart.substr(0, dirPart.size() - 3));
      const std::string dir(dirPart);
      if (dir.empty() || dir[0] != '/')
        return fail("drive " + std::string(1, d) + ": needs an absolute directory");
      // The canonical path has links and ".." resolved, so it can be compared by prefix with what
      // getcwd returns. realpath allocates the result, hence the free below.
      char* real = ::realpath(dir.c_str(), nullptr);
      if (!real)
        return fail("drive " + std::string(1, d) + ": " + shown(dir) + ": " + std::strerror(errno));
      std::string root = real;
      std::free(real);
      struct stat st;
      if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("drive " + std::string(1, d) + ": " + shown(dir) + " is not a directory");
      drives[d - 'A'].mapped = true;
      drives[d - 'A'].readOnly = readOnly;
      drives[d - 'A'].root = root == "/" ? "" : root;
      order.push_back(d - 'A');
    }
    if (order.empty()) return fail("no drive mapped");
  }
  // Roots are opened before anything is committed; on a failure the descriptors already opened
  // close with the local drives.
  for (int d : order) {
    const int fd = OpenRoot(drives[d].root);
    if (fd < 0)
      return fail("drive " + std::string(1, static_cast<char>('A' + d)) + ": " +
                  std::strerror(errno));
    drives[d].rootFd = std::make_shared<HostFd>(fd);
  }
  State& s = S();
  // All 26 entries are overwritten, which also drops drives added by MapExtraDrive and puts each
  // current directory back at its root.
  for (int i = 0; i < 26; ++i) s.drives[i] = drives[i];
  ClearNameCache();
  // Stands when the search below finds no fitting drive.
  s.curDrive = order.front();
  if (!noSetting) {
    // The current drive and directory follow the host's current directory when it lies inside
    // a mapped drive and every directory on the way has a DOS name.
    for (int d : order) {
      const std::string& root = s.drives[d].root;
      const std::string prefix = root + "/";
      // The prefix ends in "/" so that a root of /srv/bbs does not claim /srv/bbs2.
      if (cwd != root && cwd.compare(0, prefix.size(), prefix) != 0 && !(root.empty())) continue;
      std::vector<Component> comps;
      bool ok = true;
      // With root /srv/bbs and cwd /srv/bbs/files, substr(9) leaves "files"; at the root itself
      // the rest is empty and so is the component list.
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
      // A directory without a DOS name rules out this drive only; with nested roots a later one
      // may still fit. The first fit in setting order wins, not the deepest root.
      if (!ok) continue;
      s.curDrive = d;
      s.drives[d].cur = comps;
      break;
    }
  }
  return {};
}

Result<std::string> HostPath(std::string_view dosPath) {
  Resolved r;
  if (Status s = Resolve(dosPath, &r); !s.ok()) return s;
  // Turns the empty spelling of the host's root back into a usable path.
  return r.host.empty() ? "/" : r.host;
}

Version DosVersion() {
  return S().version;
}
void SetDosVersion(Version v) {
  S().version = v;
}

Status ChangeDir(std::string_view path) {
  // A bare "D:" only switches drives, and the directory remembered for that drive stays.
  if (path.size() == 2 && path[1] == ':') {
    const char d = UpperAscii(path[0]);
    if (d < 'A' || d > 'Z' || !S().drives[d - 'A'].mapped) return Fail(kErrInvalidDrive);
    S().curDrive = d - 'A';
    return {};
  }
  Resolved r;
  if (Status s = Resolve(path, &r); !s.ok()) return s;
  // Resolve reports a missing last component as success, so existence has to be tested here.
  if (!r.exists || !S_ISDIR(r.st.st_mode)) return Fail(kErrPathNotFound);
  S().drives[r.drive].cur = r.comps;
  S().curDrive = r.drive;
  return {};
}

Result<std::string> GetCurDir(int drive) {
  // Maps the caller's numbering to an index: 3 gives 2, which is C:. A negative number stays below
  // 0 and fails the range check.
  const int d = drive == 0 ? S().curDrive : drive - 1;
  if (d < 0 || d >= 26 || !S().drives[d].mapped) return Fail(kErrInvalidDrive);
  std::string out(1, static_cast<char>('A' + d));
  out += ":\\";
  const auto& cur = S().drives[d].cur;
  // The separator goes only between components, so the root stays "C:\" and deeper paths get no
  // trailing backslash.
  for (size_t i = 0; i < cur.size(); ++i) {
    if (i) out += '\\';
    out += cur[i].dos;
  }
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

bool DriveReadOnly(int drive) {
  const int d = drive == 0 ? S().curDrive : drive - 1;
  return d >= 0 && d < 26 && S().drives[d].mapped && S().drives[d].readOnly;
}

int64_t DiskFree(int drive) {
  const int d = drive == 0 ? S().curDrive : drive - 1;
  if (d < 0 || d >= 26 || !S().drives[d].mapped) return -1;
  const std::string& root = S().drives[d].root;
  struct statvfs v;
  if (::statvfs(root.empty() ? "/" : root.c_str(), &v) != 0) return -1;
  // Counts the blocks open to unprivileged users, in fragment-size units; widening before the
  // multiplication keeps large disks from overflowing.
  return static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
}

ExtraDrive MapExtraDrive(const std::string& hostPath) {
  ExtraDrive out;
  char* real = ::realpath(hostPath.c_str(), nullptr);
  if (!real) {
    out.result = ExtraDrive::kMissing;
    out.reason = std::strerror(errno);
    return out;
  }
  std::string root = real;
  std::free(real);
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    out.result = ExtraDrive::kNotADirectory;
    out.reason = "not a directory";
    return out;
  }
  State& s = S();
  int d = 3;  // from D:
  while (d < 26 && s.drives[d].mapped) ++d;
  if (d == 26) {
    out.result = ExtraDrive::kNoLetter;
    out.reason = "every drive letter is mapped";
    return out;
  }
  // Opened before the table is changed, so a failure leaves the letter free.
  const int fd = OpenRoot(root == "/" ? "" : root);
  if (fd < 0) {
    out.result = ExtraDrive::kMissing;
    out.reason = std::strerror(errno);
    return out;
  }
  Drive& drive = s.drives[d];
  drive = Drive{};
  drive.mapped = true;
  drive.readOnly = true;
  drive.root = root == "/" ? "" : root;
  drive.rootFd = std::make_shared<HostFd>(fd);
  ClearNameCache();
  out.result = ExtraDrive::kMapped;
  // Callers count from 1 = A:, so index 3 is reported as 4 for D:.
  out.drive = d + 1;
  return out;
}

}  // namespace platform::dos
