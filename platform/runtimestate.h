// The emulated DOS run-time's state, in one object: what a program run changes (its exit
// procedures, the I/O result and last I/O failure, the lines told at its end and reported on its
// way, the file mode byte), and what the process holds for every run (the DOS handle table, the
// signal flags, the terminal modes a crash puts back, where report lines go). RunProgram starts
// each run with a fresh run part and puts the outer run's exit procedures back when it ends.
//
// Inside the platform only. The object lives from before main to the end of the process, so the
// signal handlers (installed in main) may touch its signal part at any moment.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace platform::detail {

// A DOS handle's host file: its descriptor, its access (0 read, 1 write, 2 read/write), whether
// the host descriptor may write, and the regions it locked.
struct DosHandle {
  struct Region {
    uint32_t offset, length;
  };
  int fd = -1;
  int access = 0;
  bool hostWritable = false;
  std::vector<Region> locks;
};

// What the signal handlers note, and the pipe that wakes the backends' poll.
// The flags are lock-free atomics, not volatile sig_atomic_t: a handler runs on whichever thread
// the signal finds, and the serial machine's hardware thread reads them too.
struct SignalFlags {
  int pipe[2] = {-1, -1};
  std::atomic<int> termSignal{0};
  std::atomic<int> resized{0};
  std::atomic<bool> keyWake{false};
  std::atomic<int> hangupIsCarrier{0};
  std::atomic<int> hangup{0};
  static_assert(std::atomic<int>::is_always_lock_free,
                "a signal handler may only touch lock-free atomics");
  bool halted = false;  // the termination signal has halted the run already
  bool localKeysOptional = false;
};

// Filled in by the terminal backend, read by the crash handler: the terminal's modes and the
// bytes that put the screen back.
struct CrashRestore {
  int fd = -1;
  char bytes[256] = {};
  size_t length = 0;
  struct termios modes = {};
  bool hasModes = false;
  struct sigaction oldActions[NSIG] = {};
};

struct RunTimeState {
  static constexpr int kFirstHandle = 5;
  static constexpr int kHandleLimit = 255;  // handles 5..254

  // The run's part.
  std::vector<ExitProc> exitProcs;
  int inOutRes = 0;
  IoFailure ioFailure;
  std::vector<std::string> endLines;
  std::vector<std::string> reportLines;
  uint8_t fileMode = 2;
  int depth = 0;  // RunPrograms active

  // The process's part.
  std::function<void(const std::string&)> reportSink;
  DosHandle handles[kHandleLimit];
  SignalFlags signals;
  CrashRestore crash;
};

RunTimeState& RunTime();

}  // namespace platform::detail
