// The suite's programs as real processes: started in a directory with a script on standard
// input, optionally with standard descriptors closed, killed on purpose or when they hang.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace stress {

// How one run ended.
struct RunEnd {
  bool killed = false;  // by the test, on purpose
  bool hung = false;    // still running after the time limit
  int status = 0;
};

// Starts argv in dir with input on its standard input (then closed) and its output thrown away;
// kills it after killAfterMs (negative: never) or when it runs past 10 seconds.
// closeFds: descriptors 0, 1, 2 (bits 0-2) that the program starts with closed.
inline RunEnd RunOnce(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                      const std::string& input, int killAfterMs, int closeFds = 0) {
  int in[2];
  if (pipe(in) != 0) return {false, true, -1};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string where = dir.string();
  char term[] = "TERM=dumb";
  char* env[] = {term, nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
    close(in[0]);
    close(in[1]);
    for (int fd = 0; fd < 3; ++fd)
      if (closeFds & (1 << fd)) close(fd);
    if (chdir(where.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), env);
    _exit(127);
  }
  close(in[0]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);
  RunEnd end;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      end.status = status;
      return end;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (killAfterMs >= 0 && ms >= killAfterMs && !end.killed) {
      kill(pid, SIGKILL);
      end.killed = true;
    } else if (ms > 10000 && !end.hung) {
      kill(pid, SIGKILL);
      end.hung = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline bool EndedWell(const RunEnd& e) {
  return !e.killed && !e.hung && WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0;
}

}  // namespace stress
