/*
 * Feeds a console from a script of timed key bytes and records what is written, so a program can
 * run without a terminal. TypeAfter queues keys by due time, and ReadInput sleeps on the clock in
 * force until they fall due. HeadlessSession installs console and clock together, and the free
 * functions read the console's memory back.
 */
#include "platform/console/headless.h"

#include "platform/clock.h"
#include "platform/cp437.h"

namespace platform {

void HeadlessBackend::TypeAfter(int64_t ms, std::string_view keys) {
  const int64_t now = GetClock().MonotonicMs();
  // With the last key due at 1500 and now at 1000, ms 200 gives 1700; with an empty script it
  // gives 1200.
  int64_t due = (script_.empty() || lastDue_ < now ? now : lastDue_) + ms;
  for (char c : keys) script_.push_back({due, static_cast<uint8_t>(c)});
  lastDue_ = due;
}

void HeadlessBackend::Present(const uint8_t*, int, int) {
  ++presents_;
}

void HeadlessBackend::Wrote(uint8_t ch) {
  written_ += static_cast<char>(ch);
}

bool HeadlessBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  Clock& clock = GetClock();
  // Returns at once even for an unlimited wait, since a used-up script counts as ended input.
  if (script_.empty()) return false;
  int64_t now = clock.MonotonicMs();
  const int64_t wait = script_.front().due - now;
  if (wait > 0) {
    if (timeoutMs >= 0 && timeoutMs < wait) {
      clock.SleepMs(timeoutMs);
      return false;
    }
    clock.SleepMs(wait);
    now = clock.MonotonicMs();
  }
  bool any = false;
  // Takes every key already due, so an extended key's two bytes, queued together, arrive in one
  // batch.
  while (!script_.empty() && script_.front().due <= now) {
    out.push_back(script_.front().key);
    script_.pop_front();
    any = true;
  }
  return any;
}

namespace {
TestClock& SessionClock() {
  static TestClock clock;
  return clock;
}
}  // namespace

HeadlessSession::HeadlessSession()
    : backend_(new HeadlessBackend), console_(std::unique_ptr<ConsoleBackend>(backend_)) {
  // The clock object is shared by all sessions, so each one starts it afresh.
  SessionClock() = TestClock(DateTime{2026, 12, 20, 0, 12, 0, 0, 0});
  SetClock(&SessionClock());
  SetConsole(&console_);
}

HeadlessSession::~HeadlessSession() {
  // Runs before console_ is destroyed, so the global pointer never dangles.
  SetConsole(nullptr);
  SetClock(nullptr);
}

std::string RowText(const Console& con, int row) {
  std::string s;
  if (row < 1 || row > kScreenRows) return s;
  const uint8_t* m = con.Memory() + (row - 1) * kScreenCols * 2;
  for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(m[c * 2]);
  return s;
}

std::string RowUtf8(const Console& con, int row) {
  std::string s = RowText(con, row);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return Cp437ToUtf8(s);
}

std::string ScreenUtf8(const Console& con) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (r > 1) out += '\n';
    out += RowUtf8(con, r);
  }
  return out;
}

// The position is not checked: col must be 1 to 80 and row 1 to 25.
uint8_t CharAt(const Console& con, int col, int row) {
  return con.Memory()[((row - 1) * kScreenCols + (col - 1)) * 2];
}

uint8_t AttrAt(const Console& con, int col, int row) {
  return con.Memory()[((row - 1) * kScreenCols + (col - 1)) * 2 + 1];
}

// Rows are compared after trimming, so text ending in spaces is not found at a row's end.
bool ScreenContains(const Console& con, std::string_view utf8) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (RowUtf8(con, r).find(utf8) != std::string::npos) return true;
  return false;
}

}  // namespace platform
