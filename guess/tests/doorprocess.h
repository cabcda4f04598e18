// twguess as a real process in the tests of whole games: started in a scratch directory with the
// descriptors and the environment a BBS or a launcher gives it, and a loopback port to listen on.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace guess {

inline const std::string kDoor = TW_BINARY_DIR "/guess/twguess";
constexpr auto kPatience = std::chrono::seconds(20);

// A program as a child process in dir, with the given environment settings (no TWCOMn, no
// TWLOCAL), in and out as its standard input and output, inherit's descriptors at their
// numbers, standard error on /dev/null, no controlling terminal. argv[0] is the program.
class Door {
 public:
  Door(const std::string& dir, const std::vector<std::string>& env, int in, int out,
       std::vector<std::pair<int, int>> inherit = {}, std::vector<std::string> argv = {}) {
    if (argv.empty()) argv = {kDoor};
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Every source to a high number first, so that no target overwrites a source.
    std::vector<std::pair<int, int>> all = {{in, 0}, {out, 1}};
    for (auto pair : inherit) all.push_back(pair);
    for (auto& [from, to] : all) from = fcntl(from, F_DUPFD_CLOEXEC, 200);
    for (auto [from, to] : all) dup2(from, to);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    for (const char* v : {"TWCOM1", "TWCOM2", "TWCOM3", "TWCOM4", "TWLOCAL", "TWCHARSET"})
      unsetenv(v);
    setenv("TWDRIVES", ("C=" + dir).c_str(), 1);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ~Door() {
    if (pid_ > 0 && code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  void Signal(int sig) { kill(pid_, sig); }
  // The exit code, or -1 when it did not end within the patience.
  int ExitCode() {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (code_ < 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      usleep(20000);
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
};

// A loopback port for the door to listen on that no other test is given meanwhile: one
// connection made and closed on it leaves the port in TIME_WAIT, which keeps the system from
// handing it out for a minute, while the door (which binds with SO_REUSEADDR) may take it.
inline int FreePort() {
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = -1;
  socklen_t len = sizeof a;
  if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(l, 1) == 0 &&
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const int accepted = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
      // The accepting side closes first: its end of the connection is the one left waiting.
      if (accepted >= 0) close(accepted);
      port = ntohs(a.sin_port);
    }
    close(c);
  }
  close(l);
  return port;
}

// A connection to a loopback port that something is about to listen on: tried again until it
// answers, within the patience. -1 when it never did.
inline int ConnectWhenListening(int port) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return c;
    close(c);
    usleep(50000);
  }
  return -1;
}

}  // namespace guess
