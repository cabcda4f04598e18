/*
 * Translates host results into DOS terms: errno values into codes with a reason text, and file
 * modes and extended attributes into attribute bits. FailErrno picks the code through FromErrno
 * and hands it to Fail with the host's own text; MeaningOf supplies a text only when the caller
 * gave none. OpenRegularAt reports through errno instead, so a caller must pass that on before
 * another call changes it.
 */
#include "platform/dos/hostfile.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/dosfs.h"

namespace platform::dos {
namespace {

// Codes without a case, such as kErrFileExists and kErrInvalidFunction, get the general text.
const char* MeaningOf(uint16_t code) {
  switch (code) {
    case kErrFileNotFound:
      return "no such file";
    case kErrPathNotFound:
      return "path not found";
    case kErrTooManyOpenFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "access denied";
    case kErrInvalidHandle:
      return "invalid handle";
    case kErrInvalidAccess:
      return "invalid access mode";
    case kErrInvalidDrive:
      return "invalid drive";
    case kErrCurrentDirectory:
      return "it is the current directory";
    case kErrNotSameDevice:
      return "not on the same drive";
    case kErrNoMoreFiles:
      return "no more files";
    case kErrLockViolation:
      return detail::kHeldReason;
    default:
      return "DOS error";
  }
}

}  // namespace

Status Fail(uint16_t code, std::string reason) {
  if (reason.empty() && code != 0) reason = MeaningOf(code);
  return Status{code, std::move(reason)};
}

}  // namespace platform::dos

namespace platform::dos::detail {

// Several errors share one code, and the host's text keeps them apart: EEXIST becomes
// kErrAccessDenied but still reads as an existing file.
Status FailErrno(int e, bool lastComponent) {
  return Fail(FromErrno(e, lastComponent), std::strerror(e));
}

uint16_t FromErrno(int e, bool lastComponent) {
  switch (e) {
    case 0:
      return 0;
    case ENOENT:
      // MakeDir passes false because its last component is the one being made, so ENOENT there
      // means that the parent is missing.
      return lastComponent ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case EBADF:
      return kErrInvalidHandle;
    case EINVAL:
      return kErrInvalidFunction;
    case EAGAIN:
      return kErrLockViolation;
    default:  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, EEXIST, ENOTEMPTY and the rest
      return kErrAccessDenied;
  }
}

bool ReadOnlyMode(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

namespace {

// Hidden, system and archive from the user.DOSATTRIB extended attribute ("0x22" and the like),
// or nullopt when the file has none in that form.
std::optional<uint8_t> XattrBits(const std::string& host) {
  char buf[64];
  // The value comes without a terminator, so one byte is left for it. A value over 63 bytes fails
  // the call and counts as none.
  const ssize_t n = ::getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  // The shortest usable value is "0x" and one digit.
  if (n < 3) return std::nullopt;
  buf[n] = 0;
  if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(buf + 2, &end, 16);
  if (end == buf + 2) return std::nullopt;
  // Directory and read-only bits in the value are dropped, since the file's mode decides those.
  return static_cast<uint8_t>(v & (kAttrHidden | kAttrSystem | kAttrArchive));
}

}  // namespace

uint8_t AttributesOf(const std::string& host, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
  if (ReadOnlyMode(st)) attr |= kAttrReadOnly;
  // A stored value replaces the default even when it is zero: a file with "0x0" has no archive
  // bit, while one without the attribute has it.
  if (auto x = XattrBits(host))
    attr |= *x;
  else if (!S_ISDIR(st.st_mode))
    attr |= kAttrArchive;
  return attr;
}

int OpenRegularAt(int dirFd, const std::string& name, int flags) {
  // Without O_NONBLOCK, opening a FIFO could wait for its other end before the type check is
  // reached.
  const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  // The type is taken from the open descriptor, not the name, so the object checked is the one
  // that will be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = e;
    return -1;
  }
  // O_NONBLOCK stays: it means nothing for a regular file.
  return fd;
}

}  // namespace platform::dos::detail
