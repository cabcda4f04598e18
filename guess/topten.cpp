#include "guess/topten.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "doorkit/doorinfo.h"
#include "doorkit/sharedretry.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/fdio.h"
#include "toolkit/text.h"

namespace guess {

namespace {

constexpr int kNameWidth = 25;
constexpr size_t kPaddedName = 36;
constexpr size_t kMaxFileBytes = 64 * 1024;  // far more than ten lines; the rest is ignored
// The byte savers lock, far above the file's data and apart from the sharing sentinels of the
// DOS file services.
constexpr off_t kSaverLock = (off_t{1} << 40) + 64;

bool LockSaver(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kSaverLock;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The path with every symbolic link on the way resolved (the path itself when that fails).
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// The file at the path is still the one open on fd (no saver renamed a new list over it since).
bool StillTheFile(int fd, const std::string& host) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(host.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buf[4096];
  while (bytes.size() < kMaxFileBytes) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

uint8_t ScoreOf(std::string_view text) {
  const std::string head = toolkit::Trim(text.substr(0, 3));
  const std::optional<int32_t> n = toolkit::ParseNumber(head);
  if (!n || *n < 0 || *n > kMaxScore) return kMaxScore;
  return static_cast<uint8_t>(*n);
}

std::string CleanLine(std::string_view line) {
  return doorkit::SafeName(line.substr(0, kEntryWidth));
}

TopTable PlaceholderTable() {
  TopTable t;
  for (TopEntry& e : t) e = TopEntry{std::string(kPlaceholder), 0};
  return t;
}

TopEntry MakeEntry(int tries, std::string_view userName) {
  std::string name = toolkit::UpperCaseText(doorkit::SafeName(userName.substr(0, kNameWidth)));
  std::string text = toolkit::IntToText(tries);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  text += " Tries";
  if (name.size() < kPaddedName) name.insert(0, kPaddedName - name.size(), '.');
  return TopEntry{text + name, static_cast<uint8_t>(std::clamp(tries, 0, kMaxScore))};
}

bool Qualifies(const TopTable& table, int tries) {
  if (tries < 0 || tries > kMaxScore) return false;
  return std::any_of(table.begin(), table.end(),
                     [&](const TopEntry& e) { return e.score > tries; });
}

void SortTable(TopTable& table) {
  std::stable_sort(table.begin(), table.end(),
                   [](const TopEntry& a, const TopEntry& b) { return a.score < b.score; });
}

TopTable ParseTopFile(std::string_view bytes) {
  TopTable t = PlaceholderTable();
  for (TopEntry& e : t) e.score = ScoreOf(e.text);
  if (const size_t eof = bytes.find('\x1A'); eof != std::string_view::npos)
    bytes = bytes.substr(0, eof);
  size_t pos = 0;
  for (int i = 0; i < kTopEntries && pos < bytes.size(); ++i) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    t[i].text = CleanLine(bytes.substr(pos, end - pos));
    t[i].score = ScoreOf(t[i].text);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return t;
}

std::string FormatTopFile(const TopTable& table) {
  std::string out;
  for (const TopEntry& e : table) out += e.text + "\r\n";
  return out;
}

SaveResult SaveEntry(std::string_view dosName, const TopEntry& entry) {
  const std::string host = platform::dos::HostPath(dosName).value;
  if (host.empty()) return SaveResult::kFailed;
  // The save goes round the DOS file services, so it keeps their refusal itself: a drive
  // mapped as a read-only medium is never written.
  const bool named = dosName.size() >= 2 && dosName[1] == ':';
  if (platform::dos::DriveReadOnly(named ? toolkit::UpCase(dosName[0]) - 'A' + 1 : 0))
    return SaveResult::kFailed;
  const toolkit::Real48 start = toolkit::SecondsNowReal();
  int fd = -1;
  std::string target;  // the list itself: nodes may share it through a symbolic link
  for (;;) {
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return SaveResult::kFailed;
    if (LockSaver(fd)) {
      target = RealPath(host);
      if (StillTheFile(fd, target)) break;
      ::close(fd);  // another saver replaced it meanwhile: take the new list
      continue;
    }
    ::close(fd);
    if (toolkit::TimedOutUntruncated(start, doorkit::kRetrySeconds)) return SaveResult::kBusy;
    platform::Delay(doorkit::kRetryPauseMs);
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(st.st_mode & S_IWUSR)) {
    ::close(fd);  // a read-only list (the DOS attribute) is not rewritten, as DOS would refuse
    return SaveResult::kFailed;
  }
  TopTable table = ParseTopFile(ReadAll(fd));
  SortTable(table);
  if (!Qualifies(table, entry.score)) {
    ::close(fd);
    return SaveResult::kNotQualified;  // better entries came in meanwhile
  }
  table[kTopEntries - 1] = entry;
  SortTable(table);

  const std::string temp = target + ".new" + std::to_string(::getpid());
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The new list keeps the permissions of the one it replaces (a list shared by a group).
  bool ok = out >= 0 && ::fchmod(out, st.st_mode & 07777) == 0 &&
            platform::WriteAll(out, FormatTopFile(table)) && ::fsync(out) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  ::close(fd);
  return ok ? SaveResult::kSaved : SaveResult::kFailed;
}

}  // namespace guess
