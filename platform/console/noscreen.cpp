// The backend of a program with no local screen: a door run headless, its caller on standard
// input and output and no other terminal to show the sysop's side on.
#include <poll.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/console/backends.h"
#include "platform/program.h"

namespace plat {
namespace {

class NoScreenBackend final : public ConsoleBackend {
 public:
  void Present(const uint8_t*, int, int) override {}

  // No key ever comes; the wait still ends early for a signal, whose effect the program sees.
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>&) override {
    proc::CheckTermination();
    if (timeoutMs == 0) return false;
    Clock& clock = GetClock();
    if (clock.IsTestClock() || proc::WakeFd() < 0) {
      if (timeoutMs > 0) clock.SleepMs(timeoutMs);
      return false;
    }
    pollfd p{proc::WakeFd(), POLLIN, 0};
    const int wait = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, 1 << 30));
    if (poll(&p, 1, wait) > 0) proc::DrainWakeups();
    proc::CheckTermination();
    return false;
  }
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeNoScreenBackend() {
  return std::make_unique<NoScreenBackend>();
}

}  // namespace plat
