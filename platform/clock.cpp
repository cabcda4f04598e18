/*
 * Supplies the time to the whole program through one replaceable clock. GetClock returns the
 * installed clock, and SecondsOfDay and Delay go through it, so a TestClock governs them too. The
 * test clock keeps its date as milliseconds since 1970 and converts with the two day-count
 * functions.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {
namespace {

SystemClock g_systemClock;
// Not owned: an installed clock must live until SetClock replaces it.
Clock* g_clock = &g_systemClock;

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. 2000-03-01 is day 0 of era 5: 5 *
  // 146097 - 719468 = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: 11017 gives era 5, day 0, and so 2000-03-01 again.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

DateTime SystemClock::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  DateTime dt;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.dayOfWeek = tm.tm_wday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  dt.second = tm.tm_sec;
  dt.hundredths = static_cast<int>(ms / 10);
  return dt;
}

int64_t SystemClock::MonotonicMs() {
  // The steady clock ignores changes of the host's date, so deadlines hold.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TestClock::TestClock(DateTime start) {
  Set(start);
}

void TestClock::Set(const DateTime& dt) {
  // Leaves mono_ alone: a new date does not shorten or lengthen a running wait.
  epochMs_ = DaysFromCivil(dt.year, dt.month, dt.day) * 86400000LL +
             ((dt.hour * 60LL + dt.minute) * 60 + dt.second) * 1000 + dt.hundredths * 10LL;
}

void TestClock::Advance(int64_t ms) {
  // Neither count can run backwards through Advance.
  if (ms <= 0) return;
  epochMs_ += ms;
  mono_ += ms;
}

DateTime TestClock::Now() {
  int64_t days = epochMs_ / 86400000LL;
  int64_t rest = epochMs_ % 86400000LL;
  // Division rounds towards zero, so times before 1970 need this step: -1 ms becomes day -1 with
  // 86399999 ms.
  if (rest < 0) {
    rest += 86400000LL;
    --days;
  }
  DateTime dt;
  CivilFromDays(days, dt.year, dt.month, dt.day);
  dt.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  dt.hour = static_cast<int>(rest / 3600000);
  dt.minute = static_cast<int>(rest / 60000 % 60);
  dt.second = static_cast<int>(rest / 1000 % 60);
  dt.hundredths = static_cast<int>(rest % 1000 / 10);
  return dt;
}

Clock& GetClock() {
  return *g_clock;
}
void SetClock(Clock* clock) {
  g_clock = clock ? clock : &g_systemClock;
}

int32_t SecondsOfDay() {
  // One reading for all three fields, so they belong to the same moment.
  const DateTime dt = GetClock().Now();
  return dt.hour * 3600 + dt.minute * 60 + dt.second;
}

namespace {

std::function<void()>& PauseHook() {
  // Created on first use, so a hook can be set even during static initialization.
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetPauseHook(std::function<void()> hook) {
  PauseHook() = std::move(hook);
}

// What the program wrote shows before it pauses, as it would on a directly written screen.
void Delay(int64_t ms) {
  // The hook runs even when ms is zero and no sleep follows.
  if (PauseHook()) PauseHook()();
  GetClock().SleepMs(ms);
}

}  // namespace platform
