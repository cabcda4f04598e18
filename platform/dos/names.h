// DOS names: which characters a name may hold, 8.3 upper-casing, and how a DOS name is spelt on
// the host (code page 437 letters in UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dos::detail {

// The longest DOS path the services take.
constexpr size_t kMaxName = 64;

bool ValidNameChar(uint8_t c);
char UpperAscii(char c);
// CON, PRN, AUX, NUL, COM1-4, LPT1-3, CLOCK$ (the base name, upper case).
bool IsDeviceName(std::string_view base);
// Splits a DOS name into base and extension after upper-casing. With truncate, an over-long base
// or extension is cut to 8 or 3 characters as DOS does with names given to it; without, such a
// name is invalid (used for host names). Returns false for an invalid name.
bool NormalizeName(std::string_view in, bool truncate, std::string* out);
// Host spelling of a DOS name: ASCII as it is, code page 437 letters in UTF-8.
std::string DosToHostName(std::string_view dos);
// DOS name of a host entry, or nullopt when the host name is no valid 8.3 name.
std::optional<std::string> HostToDosName(const std::string& host);

}  // namespace platform::dos::detail
