/*
 * Reads and writes host descriptors, repeating a read or write that a signal interrupts. A
 * HostReadFile is its descriptor's one owner: a move leaves the source at -1, which its destructor
 * skips and its reads answer with -1.
 */
#include "platform/fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Going on after a zero return could loop forever, since done would not move.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

HostReadFile::HostReadFile(int fd) {
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = st.st_size;
}

HostReadFile::HostReadFile(HostReadFile&& o) noexcept : fd_(o.fd_), size_(o.size_) {
  o.fd_ = -1;
}

HostReadFile& HostReadFile::operator=(HostReadFile&& o) noexcept {
  // Without this test, moving a file onto itself would close its descriptor.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    size_ = o.size_;
    o.fd_ = -1;
  }
  return *this;
}

HostReadFile::~HostReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

long HostReadFile::Read(void* buffer, size_t count) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do n = ::read(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long HostReadFile::ReadAt(void* buffer, size_t count, int64_t offset) const {
  if (fd_ < 0) return -1;
  ssize_t n;
  do n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool ReadHostFile(const HostReadFile& file, size_t limit, std::string* out) {
  if (!file.ok()) return false;
  char buf[65536];
  for (;;) {
    // The length of out serves as the next file offset, so out must come in empty.
    const long n = file.ReadAt(buf, sizeof buf, static_cast<int64_t>(out->size()));
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
    // Checked after the append: with a limit of 100000, two full reads fail at 131072 bytes, which
    // stay in out.
    if (out->size() > limit) return false;
  }
}

}  // namespace platform
