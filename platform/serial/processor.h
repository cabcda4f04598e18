// The one processor the program's thread and the machine's hardware thread share. Its lock is
// held from CLI to STI and for the whole of an interrupt handler, so a handler never runs inside
// a disabled section and a disabled section never runs inside a handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/serial/machine.h"

namespace platform::serial {

class Processor {
 public:
  // Whether the calling thread holds the processor.
  bool Owned() const { return owner_.load() == std::this_thread::get_id(); }
  // Waits for the processor and takes it, outside any handler.
  void Acquire();
  void Release();
  // The processor's lock itself, for a reset that waits until nobody runs on it.
  std::mutex& Lock() { return cpu_; }

  // The interrupt flag and the handler nesting; meaningful for the owner only.
  bool InterruptFlag() const { return if_; }
  void SetInterruptFlag(bool on) { if_ = on; }
  bool InHandler() const { return depth_ > 0; }
  void LeaveHandlers() { depth_ = 0; }

  // Runs handlers while next() gives one (null: none is raised now). Each runs with the flag
  // clear; its return is the IRET that puts the flag back. The caller owns the processor with the
  // flag set.
  void TakePending(const std::function<InterruptHandler()>& next);

  // Interrupts taken so far, for HLT.
  uint64_t Taken();
  // Blocks up to ms milliseconds until an interrupt is taken after the count seen; returns the
  // count then.
  uint64_t WaitTaken(uint64_t seen, int64_t ms);

 private:
  std::mutex cpu_;
  std::atomic<std::thread::id> owner_{};
  bool if_ = true;
  int depth_ = 0;

  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  std::atomic<uint64_t> taken_{0};  // interrupts taken; waiters are woken only when there are
  std::atomic<int> waiters_{0};     // threads blocked in WaitTaken
};

}  // namespace platform::serial
