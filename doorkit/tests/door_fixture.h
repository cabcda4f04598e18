// What the door tests share: a scratch drive C:, the headless console, a scripted clock on which
// the caller (an in-memory peer on COM1) acts at set times or whenever the door waits, and a
// door run whose body runs as one program run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/doorstart.h"
#include "platform/clock.h"
#include "platform/console/headless.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/machine.h"
#include "testsupport/scratchdrive.h"

namespace doortest {

// A test clock on which things happen: At(ms) runs an action once the clock reaches that time
// (milliseconds from the start), Watch runs after every step the clock makes. A sleep that an
// action ended by waking the key wait returns at that moment, as a real wait would.
class ScriptClock final : public platform::Clock {
 public:
  explicit ScriptClock(platform::DateTime start = {2026, 12, 20, 0, 12, 0, 0, 0}) : inner_(start) {}
  platform::DateTime Now() override { return inner_.Now(); }
  int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  bool IsTestClock() const override { return true; }
  void SleepMs(int64_t ms) override {
    const int64_t end = inner_.MonotonicMs() + std::max<int64_t>(ms, 0);
    const bool wasWoken = platform::proc::KeyWakePending();
    for (auto& w : watchers_) w();  // what happened before the wait is seen at its start
    if (!wasWoken && platform::proc::KeyWakePending()) return;
    do {
      int64_t step = end - inner_.MonotonicMs();
      if (!events_.empty()) step = std::min(step, events_.begin()->first - inner_.MonotonicMs());
      inner_.Advance(std::max<int64_t>(step, 0));
      RunDue();
      for (auto& w : watchers_) w();
      if (!wasWoken && platform::proc::KeyWakePending()) return;
    } while (inner_.MonotonicMs() < end);
  }
  void At(int64_t ms, std::function<void()> fn) { events_.emplace(ms, std::move(fn)); }
  void Watch(std::function<void()> fn) { watchers_.push_back(std::move(fn)); }
  void Set(const platform::DateTime& dt) { inner_.Set(dt); }
  // Forgets every action and watcher.
  void Forget() {
    events_.clear();
    watchers_.clear();
  }

 private:
  void RunDue() {
    while (!events_.empty() && events_.begin()->first <= inner_.MonotonicMs()) {
      auto fn = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      fn();
    }
  }
  platform::TestClock inner_;
  std::multimap<int64_t, std::function<void()>> events_;
  std::vector<std::function<void()>> watchers_;
};

// The caller's end of COM1 with everything it has been sent kept in order.
class Caller {
 public:
  explicit Caller(std::shared_ptr<platform::serial::MemoryPeer> peer) : peer_(std::move(peer)) {}
  // Everything the door has sent so far.
  const std::string& Seen() {
    seen_ += peer_->TakeSent();
    return seen_;
  }
  void Type(const std::string& bytes) { peer_->Send(bytes); }
  void Carrier(bool on) { peer_->SetInputs({true, true, false, on}); }
  platform::serial::MemoryPeer& peer() { return *peer_; }

 private:
  std::shared_ptr<platform::serial::MemoryPeer> peer_;
  std::string seen_;
};

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.ok());
    clock_.Forget();
    platform::SetClock(&clock_);
    platform::serial::ResetMachine(true);
    for (int com = 2; com <= 4; ++com) platform::serial::SetLineSetting(com, "none");
    peer_ = std::make_shared<platform::serial::MemoryPeer>();
    platform::serial::AttachLine(1, peer_);
    caller_ = std::make_unique<Caller>(peer_);
  }
  void TearDown() override {
    platform::proc::TakeKeyWake();
    platform::serial::ResetMachine(true);
    platform::SetClock(nullptr);
  }

  // A door information file for a caller on COM1 at 2400 bps.
  static std::string DoorFile(const std::string& name = "Jane Doe",
                              const std::string& rate = "2400", const std::string& port = "1") {
    std::vector<std::string> lines(20, "");
    lines[0] = "1";
    lines[1] = name;
    lines[4] = rate;
    lines[5] = port;
    lines[9] = "TRUE";
    lines[10] = "50";
    lines[18] = "TRUE";
    lines[19] = "19200";
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
  }

  // Runs body as a program run; its exit code.
  int Run(const std::function<void()>& body) { return platform::RunProgram(body); }

  std::string Screen() { return platform::ScreenUtf8(session_.console()); }
  std::string Row(int r) { return platform::RowUtf8(session_.console(), r); }

  testsupport::ScratchDrive drive_;
  platform::HeadlessSession session_;
  ScriptClock clock_;
  std::shared_ptr<platform::serial::MemoryPeer> peer_;
  std::unique_ptr<Caller> caller_;
};

}  // namespace doortest
