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

Result<HostReadFile> OpenReadOnly(std::string_view name) {
  Resolved r;
  if (Status s = Resolve(name, &r); !s.ok()) return s;
  if (!r.exists) return Fail(kErrFileNotFound);
  if (!S_ISREG(r.st.st_mode)) return Fail(kErrAccessDenied);
  const int fd = OpenRegularAt(r.dir.get(), r.name, O_RDONLY);
  if (fd < 0) return FailErrno(errno);
  // Opened without blocking on what might have been a pipe; a regular file reads as before.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return HostReadFile(fd);
}

Result<HostReadFile> OpenFound(const SearchRec& rec, std::string_view name) {
  const size_t at = rec.next - 1;
  if (rec.dir && rec.next > 0 && at < rec.entries.size() && rec.entries[at].first == rec.name) {
    const int fd = OpenRegularAt(*rec.dir, rec.entries[at].second, O_RDONLY);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return HostReadFile(fd);
    }
    // A link is followed only as the walk from the drive's root follows it.
    if (errno != ELOOP) return FailErrno(errno);
  }
  return OpenReadOnly(name);
}

}  // namespace platform::dos
