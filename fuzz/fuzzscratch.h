// What every fuzz target shares: a scratch directory mapped as drive C:, a headless console, and
// a check that stops the run with a finding when something that must hold does not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

// A broken invariant is a finding: libFuzzer keeps the input that caused the abort.
#define FUZZ_CHECK(cond)                                  \
  do {                                                    \
    if (!(cond)) twfuzz::Fail(#cond, __FILE__, __LINE__); \
  } while (0)

namespace twfuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);

// Makes the scratch drive C: and installs a headless console (once per process).
void SetUp();
// Host path of a file in the scratch drive's root.
std::string HostPath(std::string_view name);
// Writes bytes as a file in the scratch drive's root, replacing what was there.
void PutFile(std::string_view name, const uint8_t* data, size_t size);
// The size of a file in the scratch drive's root, -1 when it is not there.
int64_t HostFileSize(std::string_view name);

platform::Console& Con();

// The lines of a text file in the scratch drive's root as the run-time reads them (CR LF, stop
// at 0x1A, lines cut to 255).
std::vector<std::string> TextLines(std::string_view name);

}  // namespace twfuzz
