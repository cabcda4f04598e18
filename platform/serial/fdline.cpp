// The caller's connected socket, handed over by number by the BBS that started the program.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"

namespace platform::serial {
namespace {

// Records which descriptor numbers are open and which are sockets, and later builds a line only on
// a number that was a socket then and still is. The record must be made before the program opens
// descriptors of its own, or those would count as inherited. Without a record, the descriptor's
// present state alone decides.
enum Inherited : uint8_t { kClosed, kOpen, kSocket };

std::mutex g_mutex;
bool g_noted = false;
std::vector<uint8_t> g_inherited;  // by descriptor number, as the process started

// Descriptors above this are not looked at when the process starts (and so never taken).
constexpr int kHighestNoted = 4095;

Inherited Look(int fd) {
  // F_GETFD only reads the descriptor's flags, so its failure means that the number is not open.
  if (fcntl(fd, F_GETFD) < 0) return kClosed;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? kSocket : kOpen;
}

void Note(int fd, Inherited kind) {
  if (fd < 0 || fd > kHighestNoted) return;
  if (static_cast<size_t>(fd) >= g_inherited.size())
    g_inherited.resize(static_cast<size_t>(fd) + 1, kClosed);
  g_inherited[static_cast<size_t>(fd)] = kind;
}

// The open descriptors as the kernel lists them: a handful of entries instead of a look at
// every number up to the limit. False when /proc is not there.
bool NoteFromProc() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return false;
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0) continue;
    Note(static_cast<int>(fd), S_ISSOCK(st.st_mode) ? kSocket : kOpen);
  }
  closedir(dir);
  return true;
}

}  // namespace

void NoteInheritedDescriptors() {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_inherited.clear();
  g_noted = true;
  if (NoteFromProc()) return;
  rlimit rl{};
  int top = kHighestNoted;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
      rl.rlim_cur < static_cast<rlim_t>(top) + 1)
    top = static_cast<int>(rl.rlim_cur) - 1;
  for (int fd = 0; fd <= top; ++fd) {
    const Inherited kind = Look(fd);
    if (kind != kClosed) Note(fd, kind);
  }
}

bool StartedWithSocket(int fd) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return g_noted && fd >= 0 && static_cast<size_t>(fd) < g_inherited.size() &&
         g_inherited[static_cast<size_t>(fd)] == kSocket;
}

std::shared_ptr<LineDevice> OpenFdLine(int fd, bool telnet, std::string* problem) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<LineDevice> {
    if (problem) *problem = "descriptor " + std::to_string(fd) + " " + why;
    return nullptr;
  };
  Inherited was;
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_noted) {
      // A negative number or one past the table counts as closed.
      was = fd >= 0 && static_cast<size_t>(fd) < g_inherited.size()
                ? static_cast<Inherited>(g_inherited[static_cast<size_t>(fd)])
                : kClosed;
    } else {
      was = Look(fd);
    }
  }
  if (was == kClosed) return fail("was not open when the program started");
  // The second look catches a number closed or reused for something else since the record was
  // made.
  if (was != kSocket || Look(fd) != kSocket) return fail("is not a socket");
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
    return fail("is not a stream socket");
  sockaddr_storage peer{};
  socklen_t plen = sizeof peer;
  // Only ENOTCONN refuses the socket; other getpeername errors let it through.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0 && errno == ENOTCONN)
    return fail("is not connected");
  StreamEnds ends;
  ends.in = ends.out = fd;
  ends.name = "fd:" + std::to_string(fd) + (telnet ? ",telnet" : "");
  return MakeStreamLine(ends, telnet);
}

}  // namespace platform::serial
