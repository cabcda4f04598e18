// Plain writes to a host file descriptor, and host files opened for reading (what the archive
// readers take a file area's archives through).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Writes all of bytes to fd, going on after a signal; false when a write fails or takes nothing
// (what was written stays written).
bool WriteAll(int fd, std::string_view bytes);

// A host file open for reading, closed when it goes. Programs get one from the file services
// (platform::dos::OpenReadOnly, which walks the DOS name through the drive guard); it takes over
// a descriptor only when it is a regular file (a pipe or device would block the reader), and
// closes any other.
class HostReadFile {
 public:
  HostReadFile() = default;
  explicit HostReadFile(int fd);
  ~HostReadFile();
  HostReadFile(HostReadFile&& o) noexcept;
  HostReadFile& operator=(HostReadFile&& o) noexcept;
  HostReadFile(const HostReadFile&) = delete;
  HostReadFile& operator=(const HostReadFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The descriptor (close-on-exec, blocking), for a library that reads through one; -1 when the
  // file did not open.
  int fd() const { return fd_; }
  // Reads up to count bytes: the number read, 0 at the end, -1 on failure.
  long Read(void* buffer, size_t count);
  // The same from offset, leaving the file position alone.
  long ReadAt(void* buffer, size_t count, int64_t offset) const;
  // The size the file had when it was opened.
  int64_t size() const { return size_; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// The whole of an open file, from its start, into *out; false when it cannot be read or holds
// more than limit bytes.
bool ReadHostFile(const HostReadFile& file, size_t limit, std::string* out);

}  // namespace platform
