// Directory search: find first and find next over a host directory's valid 8.3 names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/dos/dosfs.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/names.h"

namespace platform::dos {

using namespace detail;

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

Status NextMatch(SearchRec* rec) {
  while (rec->next < rec->entries.size()) {
    const auto& [dosName, hostName] = rec->entries[rec->next++];
    if (rec->skip && rec->skip(dosName)) continue;
    const std::string host = rec->hostDir + "/" + hostName;
    struct stat st;
    // Looked up in the directory the search listed; a link is followed as an open follows it.
    if (::fstatat(*rec->dir, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) && StatEntry(host, &st) != Lookup::kFound) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    const uint8_t attr = AttributesOf(host, st);
    if (!MaskAdmits(rec->mask, attr)) continue;
    rec->attr = attr;
    rec->time = PackedTimeOf(st.st_mtime);
    rec->size =
        S_ISDIR(st.st_mode) ? 0 : static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
    rec->name = dosName;
    return {};
  }
  return Fail(kErrNoMoreFiles);
}

}  // namespace

Status FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec* rec,
                 std::function<bool(const std::string&)> skip) {
  rec->entries.clear();
  rec->next = 0;
  rec->mask = attrMask;
  rec->dir.reset();
  rec->skip = std::move(skip);
  if (pattern.empty() || pattern.size() > kMaxName) return Fail(kErrPathNotFound);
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
  if (last.empty()) return Fail(kErrNoMoreFiles);
  // A search for the volume label alone finds only the label, and a mapped drive has none.
  if (attrMask == kAttrVolume) return Fail(kErrNoMoreFiles);
  if (dirPart.size() == 3 && dirPart[1] == ':') dirPart += ".";
  std::string fields;
  if (!PatternFields(last, &fields)) return Fail(kErrPathNotFound);
  Resolved dir;
  if (Status s = Resolve(dirPart, &dir); !s.ok()) return s;
  if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return Fail(kErrPathNotFound);
  rec->hostDir = dir.host;
  rec->pattern = fields;
  // The listing comes from the directory the walk checked.
  const int fd =
      ::openat(dir.dir.get(), dir.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, false);
  // One descriptor lists the directory, the other stays for looking up what it listed.
  const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!d) {
    const int e = errno;
    if (listFd >= 0) ::close(listFd);
    ::close(fd);
    return FailErrno(e, false);
  }
  rec->dir = std::shared_ptr<const int>(new int(fd), [](const int* p) {
    ::close(*p);
    delete p;
  });
  std::vector<std::pair<std::string, std::string>> found;
  // A name without wildcards whose upper-case spelling is there is that entry (the smallest of
  // its spellings, as the listing below would pick): no need to list a large directory for it.
  if (fields.find('?') == std::string::npos) {
    auto trimmed = [](std::string f) { return f.erase(f.find_last_not_of(' ') + 1); };
    const std::string base = trimmed(fields.substr(0, 8)), ext = trimmed(fields.substr(8));
    const std::string dosName = ext.empty() ? base : base + "." + ext;
    const std::string direct = DosToHostName(dosName);
    struct stat st;
    if (!base.empty() && ::fstatat(fd, direct.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      ::closedir(d);
      rec->entries = {{dosName, direct}};
      return NextMatch(rec);
    }
  }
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
  return NextMatch(rec);
}

Status FindNext(SearchRec* rec) {
  return NextMatch(rec);
}

}  // namespace platform::dos
