// A steady stream from the door to the caller at 115200 bps through a pseudo-terminal, with the
// door's port settings (2-byte transmit ring, 4096-byte receive ring). The other side of the pair
// is drained by a child process, so the process time measured is the door's alone: the program
// flow and the emulated machine's hardware thread.
//
// Counters: line_use = bits sent / (115200 bps x wall time), the bar is "full" (about 1.0);
// cpu_use = process CPU time / wall time, the bar is under 0.05.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "bench/benchtime.h"
#include "doorkit/serialport.h"
#include "platform/clock.h"
#include "platform/serial/machine.h"

namespace {

using benchtime::CpuSeconds;
using benchtime::WallSeconds;

void BM_SerialStream115200(benchmark::State& state) {
  platform::SetClock(nullptr);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string slave = ptsname(master);
  const pid_t reader = fork();
  if (reader == 0) {
    char buf[4096];
    for (;;) {
      if (read(master, buf, sizeof buf) <= 0) _exit(0);
    }
  }
  close(master);

  platform::serial::ResetMachine(true);
  platform::serial::SetLineSetting(1, slave);
  doorkit::InitPorts();
  doorkit::SetReceiveFlowControl(1, {.xonXoff = false, .rts = false, .dtr = false});
  doorkit::SetBufferSizes(1, 4096, 2);
  if (!doorkit::OpenPort(1, 115200, 8, 1, 'N')) {
    state.SkipWithError("port did not open");
  }

  const int chunk = static_cast<int>(state.range(0));
  double bytes = 0, cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds(), w0 = WallSeconds();
    for (int i = 0; i < chunk; ++i) {
      if (!doorkit::PutChar(1, static_cast<uint8_t>('A' + i % 26))) {
        state.SkipWithError("PutChar failed");
        break;
      }
    }
    cpu += CpuSeconds() - c0;
    wall += WallSeconds() - w0;
    bytes += chunk;
  }
  state.counters["line_use"] = wall > 0 ? bytes * 10 / 115200 / wall : 0;
  state.counters["cpu_use"] = wall > 0 ? cpu / wall : 0;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));

  doorkit::InitPorts();
  platform::serial::ResetMachine(true);
  kill(reader, SIGTERM);
  waitpid(reader, nullptr, 0);
}
BENCHMARK(BM_SerialStream115200)
    ->Arg(11520)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
