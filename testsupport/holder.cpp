/*
 * Starts a helper process with its stdin and stdout on two pipes and exchanges one-line commands
 * and replies with it. Replies queue up in the pipe, so each Send needs its own Reply before the
 * next Cmd, or Cmd returns an older answer.
 */
#include "testsupport/holder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

Holder::Holder(const std::string& dir) {
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The duplicates on 0 and 1 lose the close-on-exec flag, so the child keeps just these two pipe
  // ends.
  posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
  const std::string exe = std::string(TW_BINARY_DIR) + "/testsupport/dosfs_holder";
  char* args[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(dir.c_str()), nullptr};
  if (::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, args, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
}

Holder::~Holder() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  Kill();
}

std::string Holder::Cmd(const std::string& line) {
  if (!Send(line)) return "";
  return Reply();
}

bool Holder::Send(const std::string& line) {
  const std::string msg = line + "\n";
  return ::write(in_, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size());
}

std::string Holder::Reply() {
  std::string reply;
  // Reading single bytes leaves anything after the newline in the pipe for the next call.
  char c;
  while (::read(out_, &c, 1) == 1 && c != '\n') reply += c;
  return reply;
}

void Holder::Kill() {
  // Guards against kill with -1, which would signal every process it may reach. Waiting afterwards
  // ensures the kernel has dropped the child's files and locks on return.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
