// The suite's programs against floor programs (bench/floors/) that do only the work each
// comparison needs, interleaved in one run (the two sides take turns, the first side changing
// every round), so a shared machine's load falls on both. Counters: the medians of both sides,
// ratio (the median of the rounds' ratios) and ratio_lo, ratio_hi (its first and third
// quartiles). scripts/bench-floors.sh prints them against their bars.
//
// BM_FloorListing/N: mktwfbbs building the listing of N ZIP archives with FILE_ID.DIZ and
//   automatic adding, against the listing floor.
// BM_FloorAppend/N: appending 1% new archives to the listing of N.
// BM_FloorStartup: "twnodcfg /B9600" from start to exit against a C++ hello with the same
//   libraries.
// BM_FloorFirstByte: the door started with its caller on standard I/O until the caller sees the
//   first byte, against the line floor; BM_FloorEcho: a typed digit until its echo arrives.
// BM_FloorLineCpu: CPU time per byte of a long text at 115200 bps through the door console on a
//   socket, against the writer paced in 4 ms batches; line_use is the door's bits per second
//   over 115200.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchtime.h"
#include "bench/doorbench.h"
#include "bench/listerbench.h"
#include "doorkit/doorstart.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using benchtime::WallSeconds;

const std::string kBin = TW_BINARY_DIR;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quartile(std::vector<double> v, int q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) * static_cast<size_t>(q) / 4];
}

// Runs both sides `rounds` times, taking turns, and puts the counters on state. Each side
// answers its measure (seconds, or whatever both measure alike); a negative answer skips.
void Compare(benchmark::State& state, int rounds, const std::function<double()>& product,
             const std::function<double()>& floor, double scale = 1000) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      double a, b;
      if (r % 2 == 0) {
        a = product();
        b = floor();
      } else {
        b = floor();
        a = product();
      }
      if (a < 0 || b <= 0) {
        state.SkipWithError("a run failed");
        return;
      }
      ours.push_back(a);
      theirs.push_back(b);
      ratios.push_back(a / b);
    }
  }
  state.counters["ours"] = Median(ours) * scale;
  state.counters["floor"] = Median(theirs) * scale;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_lo"] = Quartile(ratios, 1);
  state.counters["ratio_hi"] = Quartile(ratios, 3);
}

// Starts argv with the extra environment entries, in dir, standard input from inPath (or the
// descriptor inFd), standard output to outFd (or /dev/null), standard error to /dev/null.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, const std::string& inPath, int inFd = -1, int outFd = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (inFd >= 0)
    posix_spawn_file_actions_adddup2(&fa, inFd, 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, inPath.empty() ? "/dev/null" : inPath.c_str(),
                                     O_RDONLY, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> cargv, cenv;
  for (const auto& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
  cargv.push_back(nullptr);
  for (const auto& s : envStrings) cenv.push_back(const_cast<char*>(s.c_str()));
  cenv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits for pid; its CPU seconds, or -1 when it did not end with exit code `code`.
double Reap(pid_t pid, int code = 0) {
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != code) return -1;
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of one whole run, or -1.
double Timed(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& dir = {}, const std::string& inPath = {}, int code = 0) {
  const double t0 = WallSeconds();
  const pid_t pid = Start(argv, env, dir, inPath);
  if (Reap(pid, code) < 0) return -1;
  return WallSeconds() - t0;
}

using listerbench::ArchiveName;

// A scratch BBS with one area C:\FILES and a small ZIP with a FILE_ID.DIZ and a program.
struct Bbs : listerbench::ScratchBbs {
  Bbs() : ScratchBbs("twfloor-bench") {}
  void Fill(int from, int to) { AddFiles(from, to); }
  fs::path Listing() const { return dir / "FILES" / "TWFILES.BBS"; }
  fs::path Keys(const std::string& keys) const {
    const fs::path p = dir / "KEYS";
    std::ofstream(p, std::ios::binary) << keys;
    return p;
  }
  double Lister(const std::string& keys) {
    return Timed({kBin + "/filelist/mktwfbbs"}, {"TWDRIVES=C=" + dir.string()}, dir.string(),
                 Keys(keys).string());
  }
  double Floor(bool append) {
    std::vector<std::string> argv = {kBin + "/bench/floors/tw_floor_listing",
                                     (dir / "FILES").string(), Listing().string()};
    if (append) argv.emplace_back("append");
    return Timed(argv);
  }
};

size_t Lines(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(f), {}, '\n'));
}

void BM_FloorListing(benchmark::State& state) {
  Bbs bbs;
  const int n = static_cast<int>(state.range(0));
  bbs.Fill(0, n);
  bool whole = true;
  auto ours = [&] {
    fs::remove(bbs.Listing());
    const double t = bbs.Lister("1\rTYYN");  // area 1, today, FILE_ID.DIZ, add them all; done
    whole = whole && Lines(bbs.Listing()) == static_cast<size_t>(n) + 6;
    return t;
  };
  auto floor = [&] {
    fs::remove(bbs.Listing());
    return bbs.Floor(false);
  };
  Compare(state, 11, ours, floor);
  if (!whole) state.SkipWithError("the listing does not have one entry per file");
}
BENCHMARK(BM_FloorListing)->Arg(4096)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorAppend(benchmark::State& state) {
  Bbs bbs;
  const int n = static_cast<int>(state.range(0)), added = n / 100;
  bbs.Fill(0, n);
  bbs.Lister("1\rTYYN");
  const fs::path keep = bbs.dir / "LISTING.KEEP";
  fs::copy_file(bbs.Listing(), keep);
  bbs.Fill(n, n + added);
  bool whole = true;
  auto ours = [&] {
    fs::copy_file(keep, bbs.Listing(), fs::copy_options::overwrite_existing);
    const double t = bbs.Lister("1\rTAYYNN");  // append, FILE_ID.DIZ, all; no check; done
    whole = whole && Lines(bbs.Listing()) == static_cast<size_t>(n + added) + 6;
    return t;
  };
  auto floor = [&] {
    fs::copy_file(keep, bbs.Listing(), fs::copy_options::overwrite_existing);
    return bbs.Floor(true);
  };
  Compare(state, 11, ours, floor);
  if (!whole) state.SkipWithError("the listing does not have one entry per file");
}
BENCHMARK(BM_FloorAppend)->Arg(16384)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorStartup(benchmark::State& state) {
  Bbs bbs;
  std::ofstream(bbs.dir / "TWNODE.DAT", std::ios::binary) << std::string(256, '\0');
  const std::string drives = "TWDRIVES=C=" + bbs.dir.string();
  Compare(
      state, 201,
      [&] {
        return Timed({kBin + "/nodecfg/twnodcfg", "/B9600"}, {drives}, bbs.dir.string());
      },
      [&] { return Timed({kBin + "/bench/floors/tw_floor_hello"}); });
}
BENCHMARK(BM_FloorStartup)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A program with its caller on standard I/O: the caller's end of a socketpair.
class Caller {
 public:
  Caller(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const std::string& dir) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    started_ = WallSeconds();
    pid_ = Start(argv, env, dir, {}, sv[1], sv[1]);
    close(sv[1]);
    fd_ = sv[0];
  }
  ~Caller() {
    if (fd_ >= 0) close(fd_);  // the caller hangs up
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
  double started() const { return started_; }
  // The first byte that comes (5 s at most), kept for Expect; 0 when none came.
  char FirstByte() {
    const double end = WallSeconds() + 5;
    while (seen_.size() <= pos_ && WallSeconds() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      if (seen_.size() == pos_) firstAt_ = WallSeconds();
      seen_.append(buf, static_cast<size_t>(n));
    }
    return seen_.size() > pos_ ? seen_[pos_] : '\0';
  }
  void Type(const std::string& s) {
    [[maybe_unused]] const ssize_t n = write(fd_, s.data(), s.size());
  }
  // Reads until text has come after the reading position (5 s at most) and moves past it;
  // the time the first byte after the call arrived, or -1.
  double Expect(const std::string& text) {
    const double end = WallSeconds() + 5;
    const size_t before = seen_.size();
    double first = -1;
    size_t at;
    while ((at = seen_.find(text, pos_)) == std::string::npos) {
      if (WallSeconds() > end) return -1;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return -1;
      if (seen_.size() == before) first = firstAt_ = WallSeconds();
      seen_.append(buf, static_cast<size_t>(n));
    }
    pos_ = at + text.size();
    return first < 0 ? firstAt_ : first;
  }

 private:
  std::string seen_;
  size_t pos_ = 0;
  int fd_ = -1;
  pid_t pid_ = -1;
  double started_ = 0, firstAt_ = -1;
};

// A caller on COM1 at 115200 bps with 50 minutes left.
struct FloorDoorDir : doorbench::DoorDir {
  FloorDoorDir() : DoorDir("twfloordoor", "1\r\nFloor Caller\r\nx\r\nx\r\n115200\r\n1\r\n", "50") {}
};

Caller Door(const FloorDoorDir& dir) {
  return Caller({kBin + "/guess/twguess"}, {"TWDRIVES=C=" + dir.path, "TWCOM1=stdio"}, dir.path);
}
Caller LineFloor() {
  return Caller({kBin + "/bench/floors/tw_floor_line"}, {}, {});
}

void BM_FloorFirstByte(benchmark::State& state) {
  FloorDoorDir dir;
  auto first = [](Caller& c) {
    const double at = c.Expect(std::string(1, c.FirstByte()));
    return at < 0 ? -1 : at - c.started();
  };
  Compare(
      state, 41,
      [&] {
        Caller c = Door(dir);
        return first(c);
      },
      [&] {
        Caller c = LineFloor();
        return first(c);
      });
}
BENCHMARK(BM_FloorFirstByte)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorEcho(benchmark::State& state) {
  FloorDoorDir dir;
  Caller door = Door(dir), floor = LineFloor();
  if (door.Expect("Press your ENTER key to continue ") < 0 || floor.Expect("*") < 0) {
    state.SkipWithError("the door did not start");
    return;
  }
  door.Type("\r");
  if (door.Expect("Enter guess: ") < 0) {
    state.SkipWithError("no prompt");
    return;
  }
  // Both asleep in their key waits; then one digit and the time until its echo.
  auto echo = [](Caller& c) {
    usleep(20000);
    const double sent = WallSeconds();
    c.Type("1");
    const double at = c.Expect("1");
    return at < 0 ? -1 : at - sent;
  };
  Compare(
      state, 31,
      [&] {
        const double t = echo(door);
        door.Type("000\r");  // 1000 is never the number: "Too high!" and the prompt again
        return door.Expect("Enter guess: ") < 0 ? -1 : t;
      },
      [&] { return echo(floor); });
}
BENCHMARK(BM_FloorEcho)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FloorLineCpu(benchmark::State& state) {
  platform::SetClock(nullptr);
  int door[2], paced[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, door) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paced) != 0) {
    state.SkipWithError("no socketpair");
    return;
  }
  const pid_t drainDoor = doorbench::Drain(door[1], {door[0], paced[0], paced[1]});
  const pid_t drainPaced = doorbench::Drain(paced[1], {door[0], door[1], paced[0]});
  close(door[1]);
  close(paced[1]);
  FloorDoorDir dir;
  platform::dos::ConfigureDrives("C=" + dir.path);
  platform::serial::ResetMachine(true);
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(door[0]));
  constexpr size_t kBytes = 11520;  // a second of the line
  std::string text;
  for (int i = 0; text.size() < kBytes; ++i)
    text += "Line " + std::to_string(i) + " of a long text.\r\n";
  text.resize(kBytes);
  double bits = 0, wall = 0;
  doorkit::DoorRun run;
  platform::RunProgram([&] {
    doorkit::StartDoor(run, {}, "TWGUESS.TOP");
    Compare(
        state, 7,
        [&] {
          const double c0 = benchtime::CpuSeconds(), w0 = WallSeconds();
          run.console.Write(text);
          wall += WallSeconds() - w0;
          bits += kBytes * 10.0;
          return (benchtime::CpuSeconds() - c0) / kBytes;
        },
        [&] {
          const pid_t pid =
              Start({kBin + "/bench/floors/tw_floor_paced", std::to_string(kBytes), "115200"}, {},
                    {}, {}, -1, paced[0]);
          return Reap(pid) / kBytes;
        },
        1e6);
  });
  state.counters["line_use"] = wall > 0 ? bits / 115200 / wall : 0;
  platform::serial::ResetMachine(true);
  close(door[0]);
  close(paced[0]);
  waitpid(drainDoor, nullptr, 0);
  waitpid(drainPaced, nullptr, 0);
}
BENCHMARK(BM_FloorLineCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
