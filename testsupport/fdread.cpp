/*
 * Collects what arrives on a descriptor until a condition, a close or a deadline ends the wait.
 * One loop does the work, and the other readers only supply its stopping condition.
 */
#include "testsupport/fdread.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace testsupport {

std::string ReadFromFd(int fd, std::chrono::milliseconds limit,
                       const std::function<bool(const std::string&)>& enough, bool* closed,
                       bool endIsFinal) {
  using Clock = std::chrono::steady_clock;
  std::string got;
  if (closed) *closed = false;
  const auto end = Clock::now() + limit;
  // The condition is tested before the clock and before the first read, so asking for 0 bytes
  // returns "" without touching fd.
  while (!enough(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // Waits at most 50 ms at a time: with 2000 ms left it polls for 50, with 20 left for 20. A
    // timeout or an interrupted poll goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 50))) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      // A read takes up to 4096 bytes, so the result can run past what was asked for, and the
      // surplus is gone from fd for the next call.
      got.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (closed) *closed = true;
      if (endIsFinal) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no spinning meanwhile
    }
  }
  return got;
}

std::string ReadToEnd(int fd, std::chrono::milliseconds limit) {
  return ReadFromFd(fd, limit, [](const std::string&) { return false; });
}

std::string ReadUntilText(int fd, std::string_view text, std::chrono::milliseconds limit) {
  return ReadFromFd(fd, limit,
                    [&](const std::string& got) { return got.find(text) != std::string::npos; });
}

std::string ReadBytes(int fd, size_t n, std::chrono::milliseconds limit, bool* closed,
                      bool endIsFinal) {
  return ReadFromFd(
      fd, limit, [&](const std::string& got) { return got.size() >= n; }, closed, endIsFinal);
}

// Only differences between two results mean anything, as the steady clock's starting point is
// unspecified.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace testsupport
