// Reading a COM port's line setting.
#include "platform/serial/linesetting.h"

#include <cctype>
#include <vector>

namespace platform::serial {

namespace {

// Takes its own copy, so the caller's spelling survives for paths and error texts. The unsigned
// char cast matters because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The prefix must be given in lower case, since only s is lowered. An s shorter than the prefix
// simply compares unequal.
bool StartsWith(const std::string& s, const char* prefix) {
  return Lower(s.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

// A decimal number of at most 7 digits in lo..hi.
bool Number(const std::string& s, long lo, long hi, long& out) {
  // Seven digits at most keep v below 10,000,000, so the sum cannot overflow a long. Signs and
  // spaces fail, and out is written only on success.
  if (s.empty() || s.size() > 7) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// Starts from a fresh LineChoice, so nothing parsed before the error leaks into the result.
LineChoice Bad(const std::string& setting, const std::string& why) {
  LineChoice s;
  s.kind = LineChoice::Kind::kBad;
  s.error = "\"" + setting + "\": " + why;
  return s;
}

}  // namespace

std::string WithoutUtf8Option(const std::string& setting) {
  constexpr size_t kLen = 5;  // ",utf8"
  // The strict comparison leaves a bare ",utf8" unchanged, which ParseLineSetting then refuses
  // itself.
  if (setting.size() > kLen && Lower(setting.substr(setting.size() - kLen)) == ",utf8")
    return setting.substr(0, setting.size() - kLen);
  return setting;
}

LineChoice ParseLineSetting(const std::string& setting) {
  LineChoice choice;
  const std::string lower = Lower(setting);
  if (setting.empty() || lower == "none") return choice;
  if (const std::string base = WithoutUtf8Option(setting); base != setting) {
    // Also the one option a device path or a pty: link can take.
    if (Lower(base) == "none") return Bad(setting, "none has no line to speak UTF-8 on");
    // Each call strips five characters, so the recursion ends: "fd:3,telnet,utf8" is parsed as
    // "fd:3,telnet" and then marked. An error from the base passes through unmarked.
    choice = ParseLineSetting(base);
    if (choice.kind != LineChoice::Kind::kBad) choice.utf8 = true;
    return choice;
  }
  if (lower == ",utf8") return Bad(setting, "utf8 needs a line");
  if (StartsWith(setting, "pty:")) {
    choice.kind = LineChoice::Kind::kPty;
    choice.path = setting.substr(4);
    if (choice.path.empty()) return Bad(setting, "pty: needs the path of the link to make");
    return choice;
  }
  // Anything without a known prefix is a device path, taken whole with its commas. "stdiox"
  // matches the prefix here and is refused below instead of being opened as a path.
  if (!StartsWith(setting, "stdio") && !StartsWith(setting, "fd:") &&
      !StartsWith(setting, "listen:")) {
    choice.kind = LineChoice::Kind::kDevice;
    choice.path = setting;
    return choice;
  }

  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = setting.find(',', from);
    // The last part takes the rest of the string. A trailing comma yields an empty part, refused
    // later as an unknown option.
    parts.push_back(setting.substr(from, comma == std::string::npos ? comma : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const std::string& head = parts[0];
  long v = 0;
  if (Lower(head) == "stdio") {
    choice.kind = LineChoice::Kind::kStdio;
  } else if (StartsWith(head, "fd:")) {
    choice.kind = LineChoice::Kind::kFd;
    if (!Number(head.substr(3), 0, 1048575, v))
      return Bad(setting, "fd: needs a descriptor number");
    choice.fd = static_cast<int>(v);
  } else if (StartsWith(head, "listen:")) {
    choice.kind = LineChoice::Kind::kListen;
    choice.telnet = true;
    const std::string where = head.substr(7);
    // Splitting at the last colon keeps a bracketed IPv6 address whole: "[::1]:2323" gives address
    // "::1" and port 2323. Without a colon the default address stays.
    const size_t colon = where.rfind(':');
    std::string port = where;
    if (colon != std::string::npos) {
      choice.address = where.substr(0, colon);
      port = where.substr(colon + 1);
      if (choice.address.size() >= 2 && choice.address.front() == '[' &&
          choice.address.back() == ']')
        choice.address = choice.address.substr(1, choice.address.size() - 2);
      if (choice.address.empty()) return Bad(setting, "listen: names an empty address");
    }
    if (!Number(port, 0, 65535, v)) return Bad(setting, "listen: needs a port number 0..65535");
    choice.port = static_cast<uint16_t>(v);
  } else {
    return Bad(setting, "unknown kind of line");
  }

  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string opt = Lower(parts[i]);
    if (opt == "telnet") {
      choice.telnet = true;
    } else if (opt == "utf8") {
      // Reached when utf8 is not the last option, as in "stdio,utf8,telnet".
      choice.utf8 = true;
    } else if (choice.kind == LineChoice::Kind::kListen && opt.rfind("wait=", 0) == 0) {
      // Zero is refused here; waiting without limit is had by leaving wait= out.
      if (!Number(opt.substr(5), 1, 86400, v))
        return Bad(setting, "wait= needs a number of seconds 1..86400");
      choice.waitSeconds = static_cast<int>(v);
    } else {
      return Bad(setting, "unknown option \"" + parts[i] + "\"");
    }
  }
  return choice;
}

}  // namespace platform::serial
