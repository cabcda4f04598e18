// Costs of the shared file access that every record read pays: open, read and close of a
// 256-byte record, with sharing checks and a region lock around a write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bbsdata/recordfile.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/sharedfile.h"

namespace {

// A scratch drive C: holding a 256-byte TWNODE.DAT.
class RecordDir {
 public:
  RecordDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "twbenchXXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    std::ofstream(dir_ + "/TWNODE.DAT", std::ios::binary) << std::string(256, 'n');
    platform::dos::ConfigureDrives("C=" + dir_);
  }
  ~RecordDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

void BM_OpenReadClose256(benchmark::State& state) {
  RecordDir dir;
  char record[256];
  for (auto _ : state) {
    const toolkit::Result<int> h = toolkit::OpenShared(
        "C:\\TWNODE.DAT", toolkit::OpenModeOf(toolkit::kModeReadWriteDenyNone, 2));
    const toolkit::Result<uint16_t> n = toolkit::ReadShared(h.value, record, sizeof record);
    toolkit::CloseShared(h.value);
    if (!h || n.value != sizeof record) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_OpenReadClose256);

// The node record read as the programs read it, through the record library.
void BM_RecordFileRead256(benchmark::State& state) {
  RecordDir dir;
  bbsdata::NodeRecord node;
  for (auto _ : state) {
    if (!bbsdata::ReadNodeRecord(node, {toolkit::kModeReadWriteDenyNone}).ok())
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(node);
  }
}
BENCHMARK(BM_RecordFileRead256);

void BM_LockedWrite256(benchmark::State& state) {
  RecordDir dir;
  char record[256] = {};
  for (auto _ : state) {
    const toolkit::Result<int> h = toolkit::OpenShared("TWNODE.DAT", 0x11);
    const toolkit::Status locked = toolkit::LockRegion(h.value, toolkit::kRegionLock, 0, 256);
    const toolkit::Result<uint16_t> wrote = toolkit::WriteShared(h.value, record, sizeof record);
    const toolkit::Status unlocked = toolkit::LockRegion(h.value, toolkit::kRegionUnlock, 0, 256);
    const toolkit::Status closed = toolkit::CloseShared(h.value);
    const bool ok = h && locked && wrote && unlocked && closed;
    if (!ok) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_LockedWrite256);

}  // namespace

namespace {

// Finding a host name that is not spelt in upper case needs the directory's listing, read once
// and kept while the directory does not change.
void BM_OpenLowerCaseNameInLargeDirectory(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "twbenchXXXXXX").string();
  const std::string dir = ::mkdtemp(tmpl.data());
  for (int i = 0; i < state.range(0); ++i)
    std::ofstream(dir + "/file" + std::to_string(i) + ".zip") << "x";
  // A directory that has not changed for a while, as file areas are.
  std::filesystem::last_write_time(
      dir, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  platform::dos::ConfigureDrives("C=" + dir);
  const std::string name = "FILE" + std::to_string(state.range(0) / 2) + ".ZIP";
  for (auto _ : state) {
    const platform::dos::Result<int> h = platform::dos::Open(name, 0x40);
    platform::dos::Close(h.value);
    if (!h) state.SkipWithError("open failed");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_OpenLowerCaseNameInLargeDirectory)->Arg(100)->Arg(2000);

}  // namespace
