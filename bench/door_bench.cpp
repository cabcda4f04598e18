// The door against a caller on a pseudo-terminal at 115200 bps, in real time.
//
// BM_DoorLongText: the door console writing a long text (to the caller and the local screen);
//   counters line_use (bits sent / 115200 / wall time, bar about 1.0) and cpu_use (process CPU /
//   wall time, bar under 0.05). A child process drains the caller's side.
// BM_DoorIdleKeyWait: twguess as a real process waiting at a prompt; idle_cpu is its CPU time
//   over the wall time (bar under 0.01).
// BM_DoorAnswerLatency: the same process in a game; answer_ms is the mean time from the caller's
//   Enter to the first byte of the door's answer, answer_max_ms the longest (bar: 10 ms).
// BM_DoorEchoLatency/0 and /1: the same process at "Enter guess: ", its caller on a
//   pseudo-terminal (0) or a socket on standard I/O (1); echo_ms is the median time from a typed
//   digit to its echo (of 40), echo_max_ms the longest, base_echo_ms the median for a minimal
//   echo program on the same kind of line (read a byte, write it back), echo_ratio the first
//   over the third (bar: 4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchtime.h"
#include "bench/doorbench.h"
#include "doorkit/doorstart.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace {

using benchtime::WallSeconds;

// A caller on COM1 at 115200 bps with 50 minutes left.
struct BenchDoorDir : doorbench::DoorDir {
  BenchDoorDir() : DoorDir("twdoorbench", "1\r\nBench Caller\r\nx\r\nx\r\n115200\r\n1\r\n", "50") {}
};

int OpenMaster(std::string& slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  slave = ptsname(master);
  return master;
}

void BM_DoorLongText(benchmark::State& state) {
  platform::SetClock(nullptr);
  std::string slave;
  const int master = OpenMaster(slave);
  if (master < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const pid_t reader = fork();
  if (reader == 0) {
    char buf[4096];
    for (;;) {
      if (read(master, buf, sizeof buf) <= 0) _exit(0);
    }
  }
  const BenchDoorDir dir;
  platform::dos::ConfigureDrives("C=" + dir.path);
  platform::serial::ResetMachine(true);
  platform::serial::SetLineSetting(1, slave);

  std::string text;
  while (text.size() < 11520)
    text += "The quick brown fox jumps over the lazy dog, 0123456789.\r\n";
  text.resize(11520);
  doorbench::MeasureLongText(state, text);
  close(master);
  platform::serial::ResetMachine(true);
  kill(reader, SIGTERM);
  waitpid(reader, nullptr, 0);
}
BENCHMARK(BM_DoorLongText)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// twguess as a real process with its caller on a pseudo-terminal and a local keyboard that
// never types (a pipe kept open) and no screen to draw on.
class DoorProcess {
 public:
  // overSocket: the caller on the door's standard input and output, a socket pair
  // (TWCOM1=stdio), instead of a pseudo-terminal.
  explicit DoorProcess(bool overSocket = false) {
    std::string slave;
    int sv[2] = {-1, -1};
    if (overSocket) {
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
      master_ = sv[0];
    } else {
      master_ = OpenMaster(slave);
    }
    int keys[2];
    if (master_ < 0 || pipe(keys) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // no controlling terminal: no local screen beside a caller on standard I/O
      dup2(overSocket ? sv[1] : keys[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(overSocket ? sv[1] : null, 1);
      dup2(null, 2);
      if (chdir(dir_.path.c_str()) != 0) _exit(127);
      setenv("TWDRIVES", ("C=" + dir_.path).c_str(), 1);
      setenv("TWCOM1", overSocket ? "stdio" : slave.c_str(), 1);
      const std::string door = TW_BINARY_DIR "/guess/twguess";
      execl(door.c_str(), door.c_str(), nullptr);
      _exit(127);
    }
    close(keys[0]);
    if (sv[1] >= 0) close(sv[1]);
    keys_ = keys[1];
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (keys_ >= 0) close(keys_);
  }
  bool ok() const { return pid_ > 0; }
  void Type(const std::string& s) {
    [[maybe_unused]] ssize_t n = write(master_, s.data(), s.size());
  }
  // Reads until text has come after the reading position (5 s at most) and moves past it;
  // firstByte gets the time the first byte after the call arrived.
  bool Expect(const std::string& text, double* firstByte = nullptr) {
    const double end = WallSeconds() + 5;
    const size_t before = seen_.size();
    size_t at;
    while ((at = seen_.find(text, pos_)) == std::string::npos) {
      if (WallSeconds() > end) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      if (firstByte && seen_.size() == before) *firstByte = WallSeconds();
      seen_.append(buf, static_cast<size_t>(n));
    }
    pos_ = at + text.size();
    return true;
  }
  double CpuSeconds() const { return doorbench::ProcessCpuSeconds(pid_); }
  // Types c and waits for it to come back; the milliseconds that took, or -1.
  double EchoMs(char c) {
    const double sent = WallSeconds();
    Type(std::string(1, c));
    return Expect(std::string(1, c)) ? (WallSeconds() - sent) * 1000 : -1;
  }

 private:
  BenchDoorDir dir_;
  std::string seen_;
  size_t pos_ = 0;
  int master_ = -1, keys_ = -1;
  pid_t pid_ = -1;
};

void BM_DoorIdleKeyWait(benchmark::State& state) {
  DoorProcess door;
  if (!door.ok() || !door.Expect("Press your ENTER key to continue ")) {
    state.SkipWithError("the door did not start");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = door.CpuSeconds(), w0 = WallSeconds();
    usleep(3000000);
    cpu += door.CpuSeconds() - c0;
    wall += WallSeconds() - w0;
  }
  state.counters["idle_cpu"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_DoorIdleKeyWait)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DoorAnswerLatency(benchmark::State& state) {
  DoorProcess door;
  if (!door.ok() || !door.Expect("Press your ENTER key to continue ")) {
    state.SkipWithError("the door did not start");
    return;
  }
  door.Type("\r");
  double total = 0, worst = 0;
  int answers = 0;
  for (auto _ : state) {
    if (!door.Expect("Enter guess: ")) {
      state.SkipWithError("no prompt");
      return;
    }
    usleep(20000);      // the door is asleep in its key wait again
    door.Type("1000");  // never the number (0..999): every answer is "Too high!"
    if (!door.Expect("1000")) break;
    usleep(20000);
    const double sent = WallSeconds();
    door.Type("\r");
    double first = 0;
    if (!door.Expect("!", &first)) break;
    const double ms = (first - sent) * 1000;
    total += ms;
    worst = std::max(worst, ms);
    ++answers;
  }
  state.counters["answer_ms"] = answers ? total / answers : 0;
  state.counters["answer_max_ms"] = worst;
}
BENCHMARK(BM_DoorAnswerLatency)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The middle one of times (not empty): a busy machine's scheduler makes outliers of single echoes.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The time from writing one byte to the master until it comes back (ms), or -1.
double EchoMs(int master, char c) {
  const double sent = WallSeconds();
  [[maybe_unused]] ssize_t w = write(master, &c, 1);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return -1;
    char got = 0;
    if (read(master, &got, 1) == 1 && got == c) return (WallSeconds() - sent) * 1000;
  }
}

// The same measure for the least a program can do on the same kind of line: a child that reads
// each byte from its side (a raw pseudo-terminal, or a socket) and writes it back at once.
double BaseEchoMs(int rounds, bool overSocket) {
  std::string slave;
  int sv[2] = {-1, -1};
  const int master =
      overSocket ? (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0 ? sv[0] : -1)
                 : OpenMaster(slave);
  if (master < 0) return -1;
  const pid_t echo = fork();
  if (echo == 0) {
    const int fd = overSocket ? sv[1] : open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (!overSocket && tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    char c;
    while (read(fd, &c, 1) == 1)
      if (write(fd, &c, 1) != 1) break;
    _exit(0);
  }
  usleep(100000);  // the child has set its side raw
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    usleep(20000);  // asleep in its read again, as the door in its key wait
    const double ms = EchoMs(master, static_cast<char>('0' + i % 10));
    if (ms < 0) break;
    times.push_back(ms);
  }
  kill(echo, SIGTERM);
  waitpid(echo, nullptr, 0);
  close(master);
  if (sv[1] >= 0) close(sv[1]);
  return times.empty() ? -1 : Median(times);
}

// state.range(0): 0 a pseudo-terminal, 1 a socket on standard I/O.
void BM_DoorEchoLatency(benchmark::State& state) {
  const bool overSocket = state.range(0) == 1;
  DoorProcess door(overSocket);
  if (!door.ok() || !door.Expect("Press your ENTER key to continue ")) {
    state.SkipWithError("the door did not start");
    return;
  }
  door.Type("\r");
  std::vector<double> times;
  for (auto _ : state) {
    if (!door.Expect("Enter guess: ")) {
      state.SkipWithError("no prompt");
      return;
    }
    for (char c : std::string("1000")) {  // never the number: every answer is "Too high!"
      usleep(20000);                      // the door is asleep in its key wait again
      const double ms = door.EchoMs(c);
      if (ms < 0) {
        state.SkipWithError("no echo");
        return;
      }
      times.push_back(ms);
    }
    door.Type("\r");
  }
  if (times.empty()) return;
  const double echo = Median(times);
  const double base = BaseEchoMs(static_cast<int>(times.size()), overSocket);
  state.counters["echo_ms"] = echo;
  state.counters["echo_max_ms"] = *std::max_element(times.begin(), times.end());
  state.counters["base_echo_ms"] = base;
  state.counters["echo_ratio"] = base > 0 ? echo / base : 0;
}
BENCHMARK(BM_DoorEchoLatency)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
