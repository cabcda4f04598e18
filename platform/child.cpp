/*
 * Runs a helper program under a time and an output limit, and finds such programs on PATH.
 * RunChild sets up the child's descriptors, signals and environment, spawns it, reads its output
 * through a pipe until the end or a limit, and then always reaps it.
 */
#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/clock.h"

namespace platform {

std::optional<ChildOutput> RunChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                                    const HostReadFile* in) {
  const int passFd = in ? in->fd() : -1;
  const size_t sizeLimit = limits.outputBytes;
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return std::nullopt;
  int pipeFd[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made as descriptor 1
  // stays open.
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Comes after the copy to descriptor 1, because the pipe's write end may itself be number 3 and
  // would be replaced here.
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&fa, passFd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  // Blocked and ignored signals would otherwise be inherited by the child.
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> cargv;
  for (const auto& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
  cargv.push_back(nullptr);
  char env1[] = "PATH=/usr/bin:/bin";
  char env2[] = "LC_ALL=C";
  char* envp[] = {env1, env2, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, cargv.data(), envp);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent held this end open, read would never see the end of the output.
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    return std::nullopt;
  }
  ChildOutput res;
  bool timedOut = false;
  Clock& clock = GetClock();
  // One fixed deadline for the whole run, so a child that keeps writing gains no extra time.
  const int64_t deadline = clock.MonotonicMs() + limits.timeMs;
  char buf[8192];
  for (;;) {
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFd[0], POLLIN, 0};
    const int pr = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) {
      timedOut = true;
      break;
    }
    if (pr < 0) break;
    const ssize_t got = read(pipeFd[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // With a limit of 10, 8 bytes held and 5 read, 2 are kept and cut is set. The subtraction
    // cannot wrap, as the loop ends once the limit is reached.
    const size_t take = std::min(static_cast<size_t>(got), sizeLimit - res.out.size());
    res.out.append(buf, take);
    if (res.out.size() >= sizeLimit && take < static_cast<size_t>(got)) {
      res.cut = true;
      break;
    }
    if (res.out.size() >= sizeLimit) {
      // Exactly at the limit: one more byte tells a cut member from a whole one.
      char more;
      pollfd q{pipeFd[0], POLLIN, 0};
      if (poll(&q, 1, static_cast<int>(std::max<int64_t>(0, deadline - clock.MonotonicMs()))) > 0 &&
          read(pipeFd[0], &more, 1) == 1)
        res.cut = true;
      break;
    }
  }
  close(pipeFd[0]);
  int status = 0;
  // The child is not yet reaped, so its pid cannot belong to another process.
  if (timedOut || res.cut) kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return std::nullopt;
  if (!res.cut) res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

std::string FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    // The last entry has no colon after it; start then passes the end of the string and the loop
    // stops. Empty and relative entries are skipped.
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string cand = dir + "/" + std::string(name);
      if (::access(cand.c_str(), X_OK) == 0) return cand;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace platform
