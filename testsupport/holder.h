// Another node: a separate process (the dosfs_holder tool) that maps drive C: to the same
// directory and opens, locks and writes files on command, so that tests see sharing and locks
// between processes as the BBS's nodes do. Commands as in tests/tools/dosfs_holder.cpp.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class Holder {
 public:
  explicit Holder(const std::string& dir);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool running() const { return pid_ > 0; }

  // Sends one command and returns the reply line ("" when the process is gone).
  std::string Cmd(const std::string& line);
  // Sends a command without waiting for the reply (to let several processes work at once).
  bool Send(const std::string& line);
  std::string Reply();
  // Kills the process without letting it clean up, and waits until it is gone.
  void Kill();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

}  // namespace testsupport
