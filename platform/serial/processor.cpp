#include "platform/serial/processor.h"

#include <algorithm>
#include <chrono>

namespace platform::serial {

void Processor::Acquire() {
  cpu_.lock();
  owner_ = std::this_thread::get_id();
  depth_ = 0;
}

void Processor::Release() {
  // Cleared before unlocking, or it could wipe out the next owner's id.
  owner_ = std::thread::id{};
  cpu_.unlock();
}

void Processor::TakePending(const std::function<InterruptHandler()>& next) {
  for (;;) {
    const InterruptHandler h = next();
    if (!h) return;
    const bool saved = if_;
    if_ = false;
    ++depth_;
    struct Iret {
      Processor& p;
      bool saved;
      ~Iret() {
        --p.depth_;
        p.if_ = saved;
      }
    } iret{*this, saved};
    h();
    ++taken_;
    // A waiter counts itself before it looks at taken_ under the lock, so one that has not yet
    // counted itself sees the new count, and one that has is woken here.
    if (waiters_.load() > 0) {
      std::lock_guard<std::mutex> lk(waitMutex_);
      waitCv_.notify_all();
    }
  }
}

uint64_t Processor::Taken() {
  return taken_;
}

uint64_t Processor::WaitTaken(uint64_t seen, int64_t ms) {
  std::unique_lock<std::mutex> lk(waitMutex_);
  ++waiters_;
  waitCv_.wait_for(lk, std::chrono::milliseconds(std::max<int64_t>(ms, 0)),
                   [&] { return taken_ != seen; });
  --waiters_;
  return taken_;
}

}  // namespace platform::serial
