// Plain writes to a host file descriptor.
#pragma once

#include <string_view>

namespace platform {

// Writes all of bytes to fd, going on after a signal; false when a write fails or takes nothing
// (what was written stays written).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
