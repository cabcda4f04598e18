// The door against a caller on a pseudo-terminal at 115200 bps, in real time.
//
// BM_DoorLongText: the door console writing a long text (to the caller and the local screen);
//   counters line_use (bits sent / 115200 / wall time, bar about 1.0) and cpu_use (process CPU /
//   wall time, bar under 0.05). A child process drains the caller's side.
// BM_DoorIdleKeyWait: twguess as a real process waiting at a prompt; idle_cpu is its CPU time
//   over the wall time (bar under 0.01).
// BM_DoorAnswerLatency: the same process in a game; answer_ms is the mean time from the caller's
//   Enter to the first byte of the door's answer, answer_max_ms the longest (bar: 10 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/benchtime.h"
#include "doorkit/doorstart.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace {

using benchtime::CpuSeconds;
using benchtime::WallSeconds;

// A door directory with a door information file for a caller on COM1 at 115200 bps.
std::string DoorDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "twdoorbenchXXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  std::ofstream f(dir + "/TWDOORS.DAT", std::ios::binary);
  f << "1\r\nBench Caller\r\nx\r\nx\r\n115200\r\n1\r\n";
  for (int line = 7; line <= 20; ++line)
    f << (line == 11 ? "50" : line == 19 ? "TRUE" : "") << "\r\n";
  return dir;
}

int OpenMaster(std::string& slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  slave = ptsname(master);
  return master;
}

void BM_DoorLongText(benchmark::State& state) {
  plat::SetClock(nullptr);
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
  const std::string dir = DoorDir();
  plat::dos::ConfigureDrives("C=" + dir);
  plat::pc::ResetMachine(true);
  plat::pc::SetLineSetting(1, slave);

  std::string text;
  while (text.size() < 11520)
    text += "The quick brown fox jumps over the lazy dog, 0123456789.\r\n";
  text.resize(11520);
  double bytes = 0, cpu = 0, wall = 0;
  doorkit::DoorRun run;
  plat::RunProgram([&] {
    doorkit::StartDoor(run, {}, "TWGUESS.TOP");
    for (auto _ : state) {
      const double c0 = CpuSeconds(), w0 = WallSeconds();
      run.console.Write(text);
      cpu += CpuSeconds() - c0;
      wall += WallSeconds() - w0;
      bytes += static_cast<double>(text.size());
    }
  });
  close(master);
  state.counters["line_use"] = wall > 0 ? bytes * 10 / 115200 / wall : 0;
  state.counters["cpu_use"] = wall > 0 ? cpu / wall : 0;
  plat::pc::ResetMachine(true);
  kill(reader, SIGTERM);
  waitpid(reader, nullptr, 0);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DoorLongText)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// twguess as a real process with its caller on a pseudo-terminal and a local keyboard that
// never types (a pipe kept open) and no screen to draw on.
class DoorProcess {
 public:
  DoorProcess() {
    dir_ = DoorDir();
    std::string slave;
    master_ = OpenMaster(slave);
    int keys[2];
    if (master_ < 0 || pipe(keys) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(keys[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setenv("TWDRIVES", ("C=" + dir_).c_str(), 1);
      setenv("TWCOM1", slave.c_str(), 1);
      const std::string door = TW_BINARY_DIR "/guess/twguess";
      execl(door.c_str(), door.c_str(), nullptr);
      _exit(127);
    }
    close(keys[0]);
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
    std::filesystem::remove_all(dir_);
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
  double CpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) ut = std::stol(field);
      if (i == 15) st = std::stol(field);
    }
    return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  std::string dir_, seen_;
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

}  // namespace
