// Deny modes kept in open-file-description locks, so that they hold between the nodes'
// processes and vanish with the handle or the process.
#include "platform/dos/share.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dos/reserved.h"

namespace platform::dos::detail {

namespace {

enum Sentinel : off_t {
  kCompat = 0,     // an open in compatibility mode
  kShared = 1,     // an open with a sharing mode
  kHasRead = 2,    // an open with read access
  kHasWrite = 3,   // an open with write access
  kDenyRead = 4,   // an open that denies reading to others
  kDenyWrite = 5,  // an open that denies writing to others
  kSentinels = kSentinelCount
};

}  // namespace

bool SetLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool OthersLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

namespace {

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

}  // namespace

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
  const bool gated = writableFd && SetLock(fd, F_WRLCK, kShareGate, 1);
  bool ok =
      ForEachRun(mine, [&](off_t start, off_t len) { return SetLock(fd, F_RDLCK, start, len); }) &&
      ForEachRun(conflicts,
                 [&](off_t start, off_t len) { return !OthersLock(fd, F_WRLCK, start, len); });
  if (!ok) SetLock(fd, F_UNLCK, kSentinelBase, kSentinels);
  if (gated) SetLock(fd, F_UNLCK, kShareGate, 1);
  return ok;
}

bool OpenElsewhere(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = OthersLock(fd, F_WRLCK, kSentinelBase, kSentinels);
  ::close(fd);
  return held;
}

}  // namespace platform::dos::detail
