// A port to try a door from: it waits for one telnet caller, then serves that connection alone.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/program.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"

namespace platform::serial {
namespace {

// Under a test clock the wait moves the clock on in steps of this many milliseconds.
constexpr int64_t kTestStepMs = 100;

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  // Hands the descriptor over: with fd back at -1 the destructor closes nothing.
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// The numeric flags avoid a name lookup, which could hold up the wait. If the conversion fails,
// the "?" placeholders remain.
std::string Numeric(const sockaddr* sa, socklen_t len, std::string* port) {
  char host[NI_MAXHOST] = "?", serv[NI_MAXSERV] = "?";
  getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
  if (port) *port = serv;
  return host;
}

}  // namespace

// Blocks until a caller connects, the wait runs out or the program is ending; only the first gives
// a line.
std::shared_ptr<LineDevice> OpenListenLine(const LineChoice& choice, std::string* problem) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<LineDevice> {
    if (problem) *problem = why;
    return nullptr;
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(choice.port);
  if (getaddrinfo(choice.address.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return fail("no such address to listen on: " + choice.address);
  Socket s;
  std::string why = "cannot listen";
  // Stops at the first address that can be listened on. A failed bind or listen puts fd back to
  // -1, so the next address is tried, and why keeps the latest such failure.
  for (addrinfo* a = found; a && s.fd < 0; a = a->ai_next) {
    s.fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s.fd < 0) continue;
    const int on = 1;
    setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s.fd, a->ai_addr, a->ai_addrlen) != 0 || listen(s.fd, 1) != 0) {
      // Built before the close, which may change errno.
      why = std::string("cannot listen on ") + choice.address + " port " + port + ": " +
            std::strerror(errno);
      close(s.Release());
    }
  }
  freeaddrinfo(found);
  if (s.fd < 0) return fail(why);

  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  // Read back from the socket because port 0 lets the system choose; the notice must show the real
  // port.
  getsockname(s.fd, reinterpret_cast<sockaddr*>(&bound), &blen);
  std::string boundPort;
  const std::string where =
      Numeric(reinterpret_cast<sockaddr*>(&bound), blen, &boundPort) + " port " + boundPort;
  LineNotice(
      "Waiting for a caller on " + where + " (telnet)" +
      (choice.waitSeconds > 0 ? ", " + std::to_string(choice.waitSeconds) + " seconds" : "") +
      "...");

  Clock& clock = GetClock();
  const bool testClock = clock.IsTestClock();
  const int64_t deadline = clock.MonotonicMs() + int64_t{choice.waitSeconds} * 1000;
  for (;;) {
    // -1 stands for no limit and becomes poll's endless timeout.
    int64_t left = -1;
    if (choice.waitSeconds > 0) {
      left = deadline - clock.MonotonicMs();
      if (left <= 0)
        return fail("no caller on " + where + " within " + std::to_string(choice.waitSeconds) +
                    " seconds");
    }
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {proc::WakeFd(), POLLIN, 0}};
    const nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    // Under a test clock a limited wait only looks and returns, as real time does not move that
    // clock; the step at the loop's end does.
    const int timeout = left < 0    ? -1
                        : testClock ? 0
                                    : static_cast<int>(std::min<int64_t>(left, INT_MAX));
    const int r = poll(fds, n, timeout);
    // Emptied here, or the next poll would return at once.
    if (n == 2 && (fds[1].revents & POLLIN)) proc::DrainWakeups();
    if (proc::Terminating()) {
      // The port is given up before CheckTermination runs; the return after it serves the case
      // where it comes back.
      close(s.Release());
      proc::CheckTermination();
      return fail("the program is ending");
    }
    if (r > 0 && (fds[0].revents & POLLIN)) {
      sockaddr_storage peer{};
      socklen_t plen = sizeof peer;
      // The listening socket is non-blocking, so a caller who vanished after poll cannot hang this
      // call. On Linux the accepted socket does not inherit that flag.
      const int c = accept4(s.fd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
      if (c < 0) continue;  // the caller gave up before we took the call
      close(s.Release());   // one caller: nobody else gets through
      const int on = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      LineNotice("Caller connected from " +
                 Numeric(reinterpret_cast<sockaddr*>(&peer), plen, nullptr));
      // No Socket guards c, so owned leaves closing it to the stream line.
      StreamEnds ends;
      ends.in = ends.out = c;
      ends.owned = true;
      ends.name = "listen:" + where;
      return MakeStreamLine(ends, true);
    }
    // With wait=1 this takes ten steps of 100 ms, then left is 0 and the wait fails. A poll
    // without limit does not return 0, so left is positive here.
    if (r == 0 && testClock) clock.SleepMs(std::min<int64_t>(left, kTestStepMs));
  }
}

}  // namespace platform::serial
