// The temporary files of whole-file writes (WholeFile) that this process is writing: a
// temporary name names one of them only in this process, so Create finds it here.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/dos/drives.h"

namespace platform::dos::detail {

struct Pending {
  std::string name;  // host name of the temporary file in dir
  HostFd dir;        // the directory the temporary name is in
  dev_t dev = 0;     // of dir
  ino_t ino = 0;
  // The file once created: unnamed (O_TMPFILE) or under the name. It holds kTemporaryKept.
  HostFd file;
  bool named = false;
};

// The whole-file write whose temporary name r resolved to, or nullptr.
Pending* PendingAt(const Resolved& r);
// A new descriptor (an open file of its own, read/write) of the pending file, which is made
// (unnamed where the file system allows) at the first call; -1 with errno.
int OpenPending(Pending& p, mode_t mode);

// What ReplaceFile and a whole-file write's commit share. ReplaceRefusal: success when b may take
// new contents, else why not. ReplaceDir and ReplaceName: where they go (b's
// entry, or the file a link there leads to). ReplacementMode: the permission bits of the new
// file, the old one's (closed to other users when the new file was made closed to them).
Status ReplaceRefusal(const Resolved& b);
int ReplaceDir(const Resolved& b);
const std::string& ReplaceName(const Resolved& b);
mode_t ReplacementMode(mode_t mine, mode_t old);

}  // namespace platform::dos::detail
