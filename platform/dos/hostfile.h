// What the file services read from host files, and the one mapping of host errors to DOS
// error codes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/dos/dosfs.h"

namespace platform::dos::detail {

// The DOS error code of an errno value; ENOENT is 2 for the last component, 3 on the way.
uint16_t FromErrno(int e, bool lastComponent = true);
// The failure of an errno value: its DOS code and the host's error text.
Status FailErrno(int e, bool lastComponent = true);
constexpr const char* kHeldReason = kHeldElsewhere;
constexpr char kReadOnlyReason[] = "the file is read-only";
constexpr char kReadOnlyDriveReason[] = "the drive is read-only";
// Read-only is the owner's missing write bit.
bool ReadOnlyMode(const struct stat& st);
// DOS attributes of a host entry: directory and read-only from its mode; hidden, system and
// archive from the user.DOSATTRIB extended attribute (archive when there is none).
uint8_t AttributesOf(const std::string& host, const struct stat& st);
// Packed DOS date and time of a host time stamp, in local time.
uint32_t PackedTimeOf(time_t t);
// Opens the regular host file name in directory dirFd without following a link there (ELOOP)
// and without blocking on odd files; -1 with errno set.
int OpenRegularAt(int dirFd, const std::string& name, int flags);

}  // namespace platform::dos::detail
