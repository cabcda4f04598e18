// The caller's end of a door's line in the tests of whole programs: what the door sends is read
// as it comes and looked for in order; what the caller types is written to the line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class FarEnd {
 public:
  struct Options {
    // How long the caller waits before each answer, as a person answers a moment after the
    // prompt shows.
    std::chrono::milliseconds answerDelay{0};
    // Whether a read that finds the line closed ends the waits. A pseudo-terminal's master
    // reads as closed until the door opens the other side, so there it does not.
    bool endIsFinal = true;
  };
  // The waits' patience: generous, the machine may be busy.
  static constexpr std::chrono::seconds kPatience{20};

  explicit FarEnd(int fd);  // takes fd and closes it at the end
  FarEnd(int fd, Options options);
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  int fd() const { return fd_; }
  void Type(std::string_view text);
  // Reads until text comes after the reading position, and moves the position past it.
  bool Expect(const std::string& text);
  // Which of the texts comes first after the reading position (moving past it), -1 when none
  // came in time (or before the line closed).
  int ExpectOneOf(const std::vector<std::string>& texts);
  // True when the door's side closed the line within the patience.
  bool Ended();
  void Hang();  // the caller hangs up
  const std::string& seen() const { return seen_; }

 private:
  bool ReadSome();  // false when nothing came: the line closed, or no data in a short while
  int fd_;
  Options options_;
  bool eof_ = false;
  std::string seen_;
  size_t pos_ = 0;
};

// The caller on a pseudo-terminal: the test holds the master side, the door's line is the other
// side, named by path() ("" when no pair could be made).
class PtyCaller : public FarEnd {
 public:
  PtyCaller();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A connected pair of TCP sockets on the loopback address: {door's end, caller's end}; -1s when
// it could not be made.
std::pair<int, int> LoopbackPair();
// A socket listening on the loopback address on a free port; -1 when there is none.
int ListenOnLoopback(int* port);

}  // namespace testsupport
