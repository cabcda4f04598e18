// Host files opened for reading through the drive map's guard, for readers that need the host
// descriptor itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dosfs.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostfile.h"

namespace platform::dos {

using namespace detail;

int64_t ReadOnlyFile::ReadAt(int64_t offset, void* buf, size_t count) const {
  ssize_t n;
  do n = ::pread(fd_.get(), buf, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t ReadOnlyFile::Size() const {
  struct stat st;
  return ::fstat(fd_.get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool ReadOnlyFile::Rewind() const {
  return ::lseek(fd_.get(), 0, SEEK_SET) == 0;
}

ReadOnlyFile OpenReadOnly(std::string_view name, uint16_t* err) {
  Resolved r;
  if (uint16_t e = Resolve(name, &r)) return SetErr(err, e), ReadOnlyFile();
  if (!r.exists) return SetErr(err, kErrFileNotFound), ReadOnlyFile();
  if (!S_ISREG(r.st.st_mode)) return SetErr(err, kErrAccessDenied), ReadOnlyFile();
  const int fd = OpenRegularAt(r.dir.get(), r.name, O_RDONLY);
  if (fd < 0) return SetErr(err, FromErrno(errno)), ReadOnlyFile();
  // Opened without blocking on what might have been a pipe; a regular file reads as before.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SetErr(err, 0);
  return ReadOnlyFile(fd);
}

}  // namespace platform::dos
