// What the door benchmarks share: a scratch door directory, the long-text measurement through the
// door console and the CPU time of another process.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bench/benchtime.h"
#include "doorkit/doorstart.h"
#include "platform/runtime.h"

namespace doorbench {

// A scratch directory (removed with the object) holding TWDOORS.DAT: the six lines of head, then
// lines 7 to 20 empty but for the minutes left (line 11, when given) and "TRUE" on line 19.
struct DoorDir {
  std::string path;
  DoorDir(std::string_view prefix, std::string_view head, std::string_view minutesLeft = "") {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX"));
    path = mkdtemp(t.data());
    std::string file(head);
    for (int line = 7; line <= 20; ++line)
      file += std::string(line == 11 ? minutesLeft : line == 19 ? "TRUE" : "") + "\r\n";
    std::ofstream(path + "/TWDOORS.DAT", std::ios::binary) << file;
  }
  ~DoorDir() { std::filesystem::remove_all(path); }
  DoorDir(const DoorDir&) = delete;
  DoorDir& operator=(const DoorDir&) = delete;
};

// Starts the door on the line set up for COM1 and writes text through its console once an
// iteration; counters line_use (bits sent / 115200 / wall time) and cpu_use (process CPU / wall
// time).
inline void MeasureLongText(benchmark::State& state, const std::string& text) {
  double bytes = 0, cpu = 0, wall = 0;
  doorkit::DoorRun run;
  platform::RunProgram([&] {
    doorkit::StartDoor(run, {}, "TWGUESS.TOP");
    for (auto _ : state) {
      const double c0 = benchtime::CpuSeconds(), w0 = benchtime::WallSeconds();
      run.console.Write(text);
      cpu += benchtime::CpuSeconds() - c0;
      wall += benchtime::WallSeconds() - w0;
      bytes += static_cast<double>(text.size());
    }
  });
  state.counters["line_use"] = wall > 0 ? bytes * 10 / 115200 / wall : 0;
  state.counters["cpu_use"] = wall > 0 ? cpu / wall : 0;
}

// CPU seconds (user and system time) of process pid from /proc; 0 when it cannot be read.
inline double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  const std::string s((std::istreambuf_iterator<char>(f)), {});
  const size_t at = s.rfind(')');  // the command name may hold spaces and parentheses
  if (at == std::string::npos) return 0;
  long fields[16] = {};
  size_t pos = at + 2;
  for (int i = 3; i <= 15 && pos < s.size(); ++i) {
    const size_t next = s.find(' ', pos);
    if (i >= 14) fields[i] = std::atol(s.substr(pos, next - pos).c_str());
    pos = next == std::string::npos ? s.size() : next + 1;
  }
  return static_cast<double>(fields[14] + fields[15]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads and drops everything from fd in a child process until the other end closes; the child
// first closes the descriptors in others (its copies of the other ends would keep fd open).
inline pid_t Drain(int fd, std::initializer_list<int> others) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int o : others) close(o);
    char buf[8192];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    _exit(0);
  }
  return pid;
}

}  // namespace doorbench
