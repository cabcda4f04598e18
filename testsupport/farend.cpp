/*
 * Plays a caller against a program at the other end of a descriptor. One bounded read step gathers
 * input into a growing buffer, and the waits search it from a position that moves only past a
 * found text, so texts must be expected in the order they arrive. The remaining functions make the
 * descriptors: a pseudo-terminal master or a connected loopback pair.
 */
#include "testsupport/farend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace testsupport {

using Clock = std::chrono::steady_clock;

FarEnd::FarEnd(int fd) : FarEnd(fd, Options{}) {}

FarEnd::FarEnd(int fd, Options options) : fd_(fd), options_(options) {}

FarEnd::~FarEnd() {
  Hang();
}

void FarEnd::Type(std::string_view text) {
  if (options_.answerDelay.count() > 0) std::this_thread::sleep_for(options_.answerDelay);
  if (fd_ >= 0) [[maybe_unused]]
    ssize_t n = write(fd_, text.data(), text.size());
}

bool FarEnd::Expect(const std::string& text) {
  return ExpectOneOf({text}) == 0;
}

int FarEnd::ExpectOneOf(const std::vector<std::string>& texts) {
  const auto end = Clock::now() + kPatience;
  for (;;) {
    size_t best = std::string::npos;
    int which = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
      // Searching all the unread text again finds a text split between two reads. With "Too high!
      // Too low!" received and {"Too low!", "Too high!"} asked for, the finds are at 10 and 0, so
      // index 1 wins and the position becomes 9.
      const size_t p = seen_.find(texts[i], pos_);
      if (p < best) best = p, which = static_cast<int>(i);
    }
    if (which >= 0) {
      pos_ = best + texts[which].size();
      return which;
    }
    // Giving up comes after the search, so text from the last read still counts.
    if (Clock::now() > end) return -1;
    if (!ReadSome() && eof_ && options_.endIsFinal) return -1;
  }
}

bool FarEnd::Ended() {
  const auto end = Clock::now() + kPatience;
  // Remaining output goes into seen_ without moving the position. endIsFinal is not consulted, so
  // a pseudo-terminal the door has not opened yet also counts as ended.
  while (Clock::now() < end)
    if (!ReadSome() && eof_) return true;
  return false;
}

void FarEnd::Hang() {
  if (fd_ >= 0) close(fd_);
  // Lets the destructor call this again without closing a reused descriptor number.
  fd_ = -1;
}

bool FarEnd::ReadSome() {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 100) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    eof_ = true;
    // A line that is not open yet reads as closed at once: no spinning meanwhile.
    if (!options_.endIsFinal) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  eof_ = false;
  seen_.append(buf, static_cast<size_t>(n));
  return true;
}

namespace {

int OpenPtyMaster() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Not inherited by a child (tmux, for one), which would keep the line up after the caller hangs
  // up.
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace

PtyCaller::PtyCaller() : FarEnd(OpenPtyMaster(), Options{.endIsFinal = false}) {
  if (fd() >= 0 && grantpt(fd()) == 0 && unlockpt(fd()) == 0) path_ = ptsname(fd());
}

int ListenOnLoopback(int* port) {
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is still 0 here, so bind picks a free one and getsockname reads it back.
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (l >= 0) close(l);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return l;
}

std::pair<int, int> LoopbackPair() {
  int port = 0;
  const int l = ListenOnLoopback(&port);
  if (l < 0) return {-1, -1};
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Connecting before accepting works in one thread because the listen queue holds the finished
  // connection.
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (caller >= 0) close(caller);
    close(l);
    return {-1, -1};
  }
  const int door = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  close(l);
  if (door < 0) {
    close(caller);
    return {-1, -1};
  }
  return {door, caller};
}

}  // namespace testsupport
