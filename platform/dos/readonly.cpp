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

HostReadFile OpenReadOnly(std::string_view name, Status* status) {
  Status ignored;
  Status& out = status ? *status : ignored;
  Resolved r;
  if (out = Resolve(name, &r); !out.ok()) return HostReadFile();
  if (!r.exists) return out = Fail(kErrFileNotFound), HostReadFile();
  if (!S_ISREG(r.st.st_mode)) return out = Fail(kErrAccessDenied), HostReadFile();
  const int fd = OpenRegularAt(r.dir.get(), r.name, O_RDONLY);
  if (fd < 0) return out = FailErrno(errno), HostReadFile();
  // Opened without blocking on what might have been a pipe; a regular file reads as before.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out = {};
  return HostReadFile(fd);
}

HostReadFile OpenFound(const SearchRec& rec, std::string_view name, Status* status) {
  const size_t at = rec.next - 1;
  if (rec.dir && rec.next > 0 && at < rec.entries.size() && rec.entries[at].first == rec.name) {
    const int fd = OpenRegularAt(*rec.dir, rec.entries[at].second, O_RDONLY);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      if (status) *status = {};
      return HostReadFile(fd);
    }
    // A link is followed only as the walk from the drive's root follows it.
    if (errno != ELOOP) {
      if (status) *status = FailErrno(errno);
      return HostReadFile();
    }
  }
  return OpenReadOnly(name, status);
}

}  // namespace platform::dos
