// Sharing modes between processes: each open handle holds shared open-file-description locks on
// sentinel bytes far above any region a DOS program can lock; an open sets its own sentinels
// first and then looks for conflicting sentinels of other open files.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform::dos::detail {

// An open-file-description lock of type (F_RDLCK, F_WRLCK, F_UNLCK) on a range, never waiting.
bool SetLock(int fd, short type, off_t start, off_t len);
// True when another open file holds a lock on the range that conflicts with a lock of type.
bool OthersLock(int fd, short type, off_t start, off_t len);
// Takes the sentinels of an open with the given access (0 read, 1 write, 2 both) and sharing
// (0 compatibility .. 4 deny none); false when the open conflicts with another open file.
bool TakeShare(int fd, int access, int sharing, bool writableFd);
// True when any other open file of the host file has a handle on it through these services (or
// another program holds a lock over the sentinels).
// The file is name in directory dirFd (a link there is not followed).
bool OpenElsewhere(int dirFd, const std::string& name);

}  // namespace platform::dos::detail
