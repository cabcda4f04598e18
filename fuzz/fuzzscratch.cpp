#include "fuzz/fuzzscratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/sharedfile.h"

namespace twfuzz {
namespace {

std::string dir;
std::unique_ptr<platform::Console> console;

// A console that shows nothing and keeps nothing of what is written: a fuzz target runs millions
// of inputs in one process, and the test backend's transcript of every character would grow
// until the process runs out of memory. No key ever comes, and a wait for one ends at once.
class QuietBackend final : public platform::ConsoleBackend {
 public:
  void Present(const uint8_t*, int, int) override {}
  bool ReadInput(int64_t, std::deque<uint8_t>&) override { return false; }
  bool InputEnded() const override { return true; }
};

// The error_code overload keeps a failed removal from throwing out of an exit handler, which would
// terminate the process. Fail ends in abort, which skips exit handlers, so a finding leaves the
// directory behind.
void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, what);
  std::abort();
}

void SetUp() {
  if (!dir.empty()) return;
  std::string tmpl = (std::filesystem::temp_directory_path() / "twfuzzXXXXXX").string();
  if (!::mkdtemp(tmpl.data())) Fail("mkdtemp", __FILE__, __LINE__);
  dir = tmpl;
  std::atexit(RemoveScratch);
  const platform::dos::Status mapped = platform::dos::ConfigureDrives("C=" + dir);
  if (!mapped) Fail(mapped.reason.c_str(), __FILE__, __LINE__);
  console = std::make_unique<platform::Console>(std::make_unique<QuietBackend>());
  platform::SetConsole(console.get());
}

std::string HostPath(std::string_view name) {
  return dir + "/" + std::string(name);
}

void PutFile(std::string_view name, const uint8_t* data, size_t size) {
  const std::string path = HostPath(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("open scratch file", __FILE__, __LINE__);
  size_t done = 0;
  // One write may take only part of the data: if 4 of 10 bytes go out, the next call sends 6 from
  // data + 4.
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Fail("write scratch file", __FILE__, __LINE__);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

int64_t HostFileSize(std::string_view name) {
  struct stat st {};
  if (::stat(HostPath(name).c_str(), &st) != 0) return -1;
  return st.st_size;
}

platform::Console& Con() {
  return *console;
}

std::vector<std::string> TextLines(std::string_view name) {
  std::vector<std::string> lines;
  platform::TextFile f;
  f.Assign(name);
  f.Reset();
  FUZZ_CHECK(platform::IOResult() == 0);
  while (!f.Eof()) {
    std::string line;
    f.ReadLn(line);
    FUZZ_CHECK(platform::IOResult() == 0);
    FUZZ_CHECK(line.size() <= 255);
    lines.push_back(std::move(line));
  }
  toolkit::CloseQuietly(f);
  return lines;
}

}  // namespace twfuzz
