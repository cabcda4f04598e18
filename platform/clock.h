// The one clock of a program: wall-clock date and time, a monotonic millisecond count for
// waits, and blocking sleeps. Programs never read the host clock directly; tests install a
// TestClock and advance it, so that waits of many seconds run in no time at all.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct DateTime {
  int year = 2000;    // full year, e.g. 1999
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int dayOfWeek = 6;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day.
  virtual DateTime Now() = 0;
  // Milliseconds on a monotonic count; only differences mean anything.
  virtual int64_t MonotonicMs() = 0;
  // Blocks the calling thread for ms milliseconds (a test clock just advances).
  virtual void SleepMs(int64_t ms) = 0;
  // True for a clock that tests drive by hand.
  virtual bool IsTestClock() const { return false; }
};

class SystemClock final : public Clock {
 public:
  DateTime Now() override;
  int64_t MonotonicMs() override;
  void SleepMs(int64_t ms) override;
};

// A clock that only moves when told to (Advance, Set or SleepMs). The date rolls over at midnight.
class TestClock final : public Clock {
 public:
  explicit TestClock(DateTime start = {});
  DateTime Now() override;
  int64_t MonotonicMs() override { return mono_; }
  void SleepMs(int64_t ms) override { Advance(ms); }
  bool IsTestClock() const override { return true; }
  void Advance(int64_t ms);
  void Set(const DateTime& dt);

 private:
  int64_t epochMs_ = 0;  // milliseconds since 1970-01-01 00:00 of the local calendar
  int64_t mono_ = 0;
};

// The clock in force (a SystemClock unless a test installed another).
Clock& GetClock();
// Installs a clock; nullptr puts the system clock back. The caller keeps ownership.
void SetClock(Clock* clock);

// Seconds since midnight of the clock in force, 0..86399.
int32_t SecondsOfDay();
// Runs the pause hook (what the program wrote shows before it pauses) and waits ms milliseconds
// on the clock in force.
void Delay(int64_t ms);
// What runs before every Delay: the console in force registers its flush (SetConsole); nullptr
// runs nothing.
void SetPauseHook(std::function<void()> hook);

}  // namespace platform
