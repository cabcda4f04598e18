// A shared text file that another node may hold: the door retries a sharing conflict (DOS error
// 5) every 500 ms for up to 10 seconds of the clock, for the open and for each line read.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/sharedfile.h"

namespace doorkit {

constexpr int64_t kRetryPauseMs = 500;
constexpr int16_t kRetrySeconds = 10;
constexpr int kShareConflict = 5;

// Opens the file for reading; the I/O result of the last try (0 when it is open).
int ResetRetrying(toolkit::SharedTextFile& file);
// Reads a line; false when it still fails.
bool ReadLnRetrying(toolkit::SharedTextFile& file, std::string& line);
// Tests for the end of the file (which may read the next block); false when that still fails.
bool EofRetrying(toolkit::SharedTextFile& file, bool& atEnd);

}  // namespace doorkit
