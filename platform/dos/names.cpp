#include "platform/dos/names.h"

#include <cstring>

#include "platform/cp437.h"

namespace platform::dos::detail {

bool ValidNameChar(uint8_t c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool IsDeviceName(std::string_view base) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  return false;
}

// Splits a DOS name into base and extension after upper-casing. With truncate, an over-long base
// or extension is cut to 8 or 3 characters as DOS does with names given to it; without, such a
// name is invalid (used for host names). Returns false for an invalid name.
bool NormalizeName(std::string_view in, bool truncate, std::string* out) {
  std::string base, ext;
  bool dot = false;
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (!ValidNameChar(c)) return false;
    (dot ? ext : base) += UpperAscii(ch);
  }
  if (base.empty()) return false;
  if (dot && ext.empty() && !truncate) return false;
  if (base.size() > 8 || ext.size() > 3) {
    if (!truncate) return false;
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
  }
  *out = ext.empty() ? base : base + "." + ext;
  return true;
}

// Host spelling of a DOS name: ASCII as it is, code page 437 letters in UTF-8.
std::string DosToHostName(std::string_view dos) {
  std::string out;
  for (char ch : dos) {
    if (static_cast<uint8_t>(ch) < 0x80)
      out += ch;
    else
      out += Cp437ToUtf8(std::string_view(&ch, 1));
  }
  return out;
}

// DOS name of a host entry, or nullopt when the host name is no valid 8.3 name.
std::optional<std::string> HostToDosName(const std::string& host) {
  if (host == "." || host == "..") return std::nullopt;
  bool ascii = true;
  for (char ch : host)
    if (static_cast<uint8_t>(ch) >= 0x80) ascii = false;
  std::string cp = ascii ? host : Utf8ToCp437(host);
  if (!ascii && DosToHostName(cp) != host) return std::nullopt;
  std::string dos;
  if (!NormalizeName(cp, false, &dos)) return std::nullopt;
  // A host file called "con.txt" has no DOS name: DOS would take it for the device.
  if (IsDeviceName(std::string_view(dos).substr(0, dos.find('.')))) return std::nullopt;
  return dos;
}

}  // namespace platform::dos::detail
