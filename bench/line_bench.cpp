// The door over a socket, in real time: the caller's end of a socketpair is drained by a child
// process, the door's end is its COM1 (telnet spoken on it).
//
// BM_SocketLongText: the door console writing a long text at 115200 bps; counters line_use (bits
//   sent / 115200 / wall time: a socket line keeps the port's pace, so about 1.0) and cpu_use
//   (process CPU / wall time, bar under 0.05).
// BM_SocketIdleDoor: twguess as a real process waiting at a prompt, its caller on standard I/O
//   (a socketpair; no local screen) or, as a BBS hands over a socket, on descriptor 3 with
//   /dev/null for standard input and output (the plain local screen, no local keys); idle_cpu
//   is its CPU time over the wall time (bar 0.01).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/benchtime.h"
#include "bench/doorbench.h"
#include "doorkit/doorstart.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace {

// A caller on COM1 at 115200 bps.
struct SocketDoorDir : doorbench::DoorDir {
  SocketDoorDir() : DoorDir("twlinebench", "1\r\nSocket Caller\r\n\r\n\r\n115200\r\n1\r\n") {}
};

void BM_SocketLongText(benchmark::State& state) {
  platform::SetClock(nullptr);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("no socketpair");
    return;
  }
  const pid_t drain = doorbench::Drain(sv[1], {sv[0]});
  close(sv[1]);
  SocketDoorDir dir;
  platform::dos::ConfigureDrives("C=" + dir.path);
  platform::serial::ResetMachine(true);
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(sv[0]) + ",telnet");
  std::string text;
  for (int i = 0; text.size() < 11520; ++i)
    text += "Line " + std::to_string(i) + " of a long text.\r\n";
  text.resize(11520);
  doorbench::MeasureLongText(state, text);
  platform::serial::ResetMachine(true);
  close(sv[0]);
  waitpid(drain, nullptr, 0);
}
BENCHMARK(BM_SocketLongText)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SocketIdleDoor(benchmark::State& state) {
  SocketDoorDir dir;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("no socketpair");
    return;
  }
  const pid_t door = fork();
  if (door == 0) {
    setsid();  // no controlling terminal
    const bool onStdio = state.range(0) == 0;
    const int null = open("/dev/null", O_RDWR);
    dup2(onStdio ? sv[1] : null, 0);
    dup2(onStdio ? sv[1] : null, 1);
    dup2(null, 2);
    if (!onStdio && dup2(sv[1], 3) == 3) fcntl(3, F_SETFD, 0);  // inherited, even when sv[1] was 3
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    setenv("TWDRIVES", ("C=" + dir.path).c_str(), 1);
    setenv("TWCOM1", onStdio ? "stdio" : "fd:3", 1);
    const std::string exe = TW_BINARY_DIR "/guess/twguess";
    execl(exe.c_str(), exe.c_str(), nullptr);
    _exit(127);
  }
  close(sv[1]);
  // Waits for the first prompt.
  std::string seen;
  const double end = benchtime::WallSeconds() + 10;
  while (seen.find("Press your ENTER key to continue ") == std::string::npos &&
         benchtime::WallSeconds() < end) {
    pollfd p{sv[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(sv[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  if (seen.find("Press your ENTER key") == std::string::npos) {
    state.SkipWithError("the door did not start");
  } else {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      const double c0 = doorbench::ProcessCpuSeconds(door), w0 = benchtime::WallSeconds();
      usleep(3000000);
      cpu += doorbench::ProcessCpuSeconds(door) - c0;
      wall += benchtime::WallSeconds() - w0;
    }
    state.counters["idle_cpu"] = wall > 0 ? cpu / wall : 0;
  }
  close(sv[0]);  // the caller hangs up: the door ends
  waitpid(door, nullptr, 0);
}
BENCHMARK(BM_SocketIdleDoor)
    ->ArgName("fd")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
