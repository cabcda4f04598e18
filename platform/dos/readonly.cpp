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

}  // namespace platform::dos
