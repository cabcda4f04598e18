// The file lister over large areas: building a listing of N ZIP archives with descriptions from
// FILE_ID.DIZ and "Automatically add" (which must grow linearly with N), appending 1,000 new
// archives to a listing of N, and taking FILE_ID.DIZ from 1,000 archives in the process against
// one "unzip -p" per archive.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/listerbench.h"
#include "filelist/diz.h"
#include "filelist/lister.h"
#include "platform/child.h"
#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace {

namespace fs = std::filesystem;

using listerbench::ArchiveName;

// One scratch BBS (records, one area C:\FILES) and one small ZIP with a FILE_ID.DIZ, made once.
struct Bbs : listerbench::ScratchBbs {
  Bbs() : ScratchBbs("mktwfbbs-bench") {}
  // The area holds exactly n archives (and no listing).
  void Fill(int n) {
    fs::remove_all(dir / "FILES");
    AddFiles(0, n);
  }
  int Run(std::string_view keys) {
    platform::HeadlessSession session;
    platform::dos::ConfigureDrives("C=" + dir.string());
    session.keys().Type(keys);
    filelist::DizOptions diz;
    return platform::RunProgram([&] { filelist::RunFileLister(diz); });
  }
};

Bbs& TheBbs() {
  static Bbs bbs;
  return bbs;
}

void BM_BuildListingFromZips(benchmark::State& state) {
  Bbs& bbs = TheBbs();
  const int n = static_cast<int>(state.range(0));
  bbs.Fill(n);
  for (auto _ : state) {
    fs::remove(bbs.dir / "FILES" / "TWFILES.BBS");
    // Area 1, today's date, FILE_ID.DIZ, add automatically; no other area.
    bbs.Run("1\rTYYN");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildListingFromZips)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AppendThousandToListing(benchmark::State& state) {
  Bbs& bbs = TheBbs();
  const int n = static_cast<int>(state.range(0));
  bbs.Fill(n);
  bbs.Run("1\rTYYN");
  const fs::path listing = bbs.dir / "FILES" / "TWFILES.BBS";
  fs::copy_file(listing, bbs.dir / "LISTING.KEEP", fs::copy_options::overwrite_existing);
  bbs.AddFiles(n, n + 1000);
  for (auto _ : state) {
    fs::copy_file(bbs.dir / "LISTING.KEEP", listing, fs::copy_options::overwrite_existing);
    // Append, FILE_ID.DIZ, add automatically, no check, no other area.
    bbs.Run("1\rTAYYNN");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendThousandToListing)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DizThousandArchivesInProcess(benchmark::State& state) {
  Bbs& bbs = TheBbs();
  bbs.Fill(1000);
  const filelist::DizOptions opt;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      benchmark::DoNotOptimize(filelist::ReadFileIdDiz(
          platform::HostReadFile(::open((bbs.dir / "FILES" / ArchiveName(i)).c_str(), O_RDONLY)),
          opt));
    }
  }
}
BENCHMARK(BM_DizThousandArchivesInProcess)->Unit(benchmark::kMillisecond);

void BM_DizThousandArchivesUnzipEach(benchmark::State& state) {
  Bbs& bbs = TheBbs();
  bbs.Fill(1000);
  const filelist::DizOptions opt = filelist::DizOptionsFromEnvironment();
  if (opt.unzipPath.empty()) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      benchmark::DoNotOptimize(
          platform::RunChild({opt.unzipPath, "-p", "-qq",
                              (bbs.dir / "FILES" / ArchiveName(i)).string(), "FILE_ID.DIZ"},
                             {.timeMs = opt.timeLimitMs, .outputBytes = opt.sizeLimit}));
    }
  }
}
BENCHMARK(BM_DizThousandArchivesUnzipEach)->Unit(benchmark::kMillisecond);

}  // namespace
