// Test helpers for the DOS file services: a scratch directory mapped as drive C:, host-side file
// access, and a second process (dosfs_holder) that opens and locks files on command.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dosfs.h"

extern char** environ;

namespace dostest {

// A fresh directory mapped as drive C: (current directory C:\) for the life of the object.
class ScratchDrive {
 public:
  ScratchDrive() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "twdosXXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    std::string why;
    ok_ = plat::dos::ConfigureDrives("C=" + dir_, &why);
  }
  ~ScratchDrive() {
    std::error_code ec;
    // Read-only entries must not stop the clean-up.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  std::string Host(const std::string& rel) const { return dir_ + "/" + rel; }

  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }
  void MakeReadOnly(const std::string& rel) const {
    std::filesystem::permissions(Host(rel),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }

 private:
  std::string dir_;
  bool ok_ = false;
};

// A separate process that works on the same directory; commands as in tools/dosfs_holder.cpp.
class Holder {
 public:
  explicit Holder(const std::string& dir) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    const std::string exe = std::string(TW_BINARY_DIR) + "/platform/dosfs_holder";
    char* args[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(dir.c_str()), nullptr};
    if (::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, args, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~Holder() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool running() const { return pid_ > 0; }

  // Sends one command and returns the reply line ("" when the process is gone).
  std::string Cmd(const std::string& line) {
    if (!Send(line)) return "";
    return Reply();
  }
  // Sends a command without waiting for the reply (to let several processes work at once).
  bool Send(const std::string& line) {
    const std::string msg = line + "\n";
    return ::write(in_, msg.data(), msg.size()) == static_cast<ssize_t>(msg.size());
  }
  std::string Reply() {
    std::string reply;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

  // Kills the process without letting it clean up, and waits until it is gone.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

}  // namespace dostest
