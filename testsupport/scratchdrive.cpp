#include "testsupport/scratchdrive.h"

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/dosfs.h"

namespace testsupport {

namespace fs = std::filesystem;

ScratchDrive::ScratchDrive() {
  std::string tmpl = (fs::temp_directory_path() / "twtestXXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    why_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = tmpl;
  const platform::dos::Status mapped = platform::dos::ConfigureDrives("C=" + dir_);
  ok_ = mapped.ok();
  why_ = mapped.reason;
}

ScratchDrive::~ScratchDrive() {
  if (dir_.empty()) return;
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator yields a directory before entering it, so a locked one is opened up in time.
  // nofollow keeps a symbolic link from changing the mode of its target.
  for (auto& e : fs::recursive_directory_iterator(dir_, ec))
    fs::permissions(e.path(), fs::perms::owner_all,
                    fs::perm_options::add | fs::perm_options::nofollow, ec);
  fs::remove_all(dir_, ec);
}

std::string ScratchDrive::Host(std::string_view rel) const {
  return dir_ + "/" + std::string(rel);
}

void ScratchDrive::Put(std::string_view rel, std::string_view bytes) const {
  const std::string path = Host(rel);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDrive::Put(std::string_view rel, const std::vector<uint8_t>& bytes) const {
  Put(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A missing file gives "", just like an empty one; Exists tells them apart.
std::string ScratchDrive::Get(std::string_view rel) const {
  std::ifstream in(Host(rel), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ScratchDrive::GetBytes(std::string_view rel) const {
  const std::string s = Get(rel);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool ScratchDrive::Exists(std::string_view rel) const {
  return fs::exists(Host(rel));
}

void ScratchDrive::MakeReadOnly(std::string_view rel) const {
  fs::permissions(Host(rel),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void ScratchDrive::Age(std::string_view rel) const {
  fs::last_write_time(Host(rel), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
}

// The one-day threshold lies far from both cases: an aged file is 400 days old, a rewritten one
// moments old. Call Age first, since a newly made file also passes, and a missing file throws.
bool ScratchDrive::WrittenSinceAged(std::string_view rel) const {
  return fs::last_write_time(Host(rel)) > fs::file_time_type::clock::now() - std::chrono::hours(24);
}

}  // namespace testsupport
