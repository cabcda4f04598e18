// A test clock with a hook called after every sleep: another node lets go of a file, or acts, at a
// given time while the program waits on the clock.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace testsupport {

class HookClock final : public platform::Clock {
 public:
  explicit HookClock(platform::TestClock& inner) : inner_(inner) {}
  platform::DateTime Now() override { return inner_.Now(); }
  int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  void SleepMs(int64_t ms) override {
    inner_.SleepMs(ms);
    if (hook) hook(inner_.MonotonicMs());
  }
  bool IsTestClock() const override { return true; }
  std::function<void(int64_t)> hook;

 private:
  platform::TestClock& inner_;
};

}  // namespace testsupport
