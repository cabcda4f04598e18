// The backend of a program with no local screen: a door run headless, its caller on standard
// input and output and no other terminal to show the sysop's side on.
#include "platform/console/backends.h"
#include "platform/program.h"

namespace platform {
namespace {

class NoScreenBackend final : public ConsoleBackend {
 public:
  explicit NoScreenBackend(bool keysEnded) : keysEnded_(keysEnded) {}
  void Present(const uint8_t*, int, int) override {}

  // No key ever comes; the wait still ends early for a signal or a wake from the line.
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>&) override {
    if (!keysEnded_) proc::WaitForWake(timeoutMs);
    return false;
  }
  bool InputEnded() const override { return keysEnded_; }

 private:
  bool keysEnded_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeNoScreenBackend(bool keysEnded) {
  return std::make_unique<NoScreenBackend>(keysEnded);
}

}  // namespace platform
