// The menu maker over large definition files: one cycle that writes every menu of every
// rendition for one level, from section, door and order files of n lines each. The time per
// line should stay flat as n grows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "menumaker/mktwmenu.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace {

namespace fs = std::filesystem;

void WriteDefinitions(const std::string& dir, int lines) {
  for (const char* name : {"TWMAIN.MNU", "TWFILE.MNU", "TWMSG.MNU", "TWSYSOP.MNU"}) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    for (int i = 0; i < lines; ++i)
      out << "E <E> ........ Entry number " << i << ",," << (i % 50) << ",COMMAND\r\n";
  }
  for (const char* name : {"TWDOOR.MNU", "TWORDER.MNU"}) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    for (int i = 0; i < lines; ++i) out << "Door number " << i << ",SEC>=" << (i % 50) << "\r\n";
  }
}

void BM_AllMenusOneLevel(benchmark::State& state) {
  char tmpl[] = "/tmp/twmenu-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string dir = tmpl;
  const int lines = static_cast<int>(state.range(0));
  WriteDefinitions(dir, lines);
  platform::dos::ConfigureDrives("C=" + dir);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() != ".MNU") fs::remove(e.path());
    platform::HeadlessSession session;
    // Output to C:\, level 25, all renditions, all menus, the sysop menu each time.
    session.keys().Type("\r25\rAAyyy\x1b");
    state.ResumeTiming();
    int code = platform::RunProgram([] { menumaker::Run({}); });
    benchmark::DoNotOptimize(code);
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetComplexityN(lines);
  fs::remove_all(dir);
}
BENCHMARK(BM_AllMenusOneLevel)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
