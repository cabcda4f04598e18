/*
 * Byte-wise text clean-up, strict number parsing, backslash handling and clock arithmetic. Letters
 * and digits are recognised by ASCII ranges, so the locale plays no part. Each parser returns an
 * empty optional on bad input, and a thin wrapper turns that into -1. The time functions read the
 * platform clock on every call and keep no state: the caller holds the start time, and both
 * timeout tests share one helper that handles midnight.
 */
#include "toolkit/text.h"

#include <charconv>
#include <cmath>

#include "platform/clock.h"

namespace toolkit {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Unlike std::isdigit, this is defined for bytes above 127, which are negative where char is
// signed.
bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

char LowCase(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

// Elapsed seconds from start to now, with the midnight correction.
double Elapsed(Real48 start) {
  const double now = SecondsNow();
  double from = start.ToDouble();
  // Only the time of day is known, so a start later than now is moved back one day. Equal times
  // give 0, not a full day.
  if (now < from) from -= kSecondsPerDay;
  return now - from;
}

}  // namespace

char UpCase(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = UpCase(ch);
  return out;
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Empty and all-space texts end here; past this point a last non-space character must exist.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

void CapitalizeWords(std::string& text) {
  text = Trim(text);
  bool capitalizeNext = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char& ch = text[i];
    if (!capitalizeNext) {
      ch = LowCase(ch);
    } else {
      ch = UpCase(ch);
      capitalizeNext = false;
    }
    // The last character never reaches the switch, so a closing ";" is not turned into a space:
    // "a;" gives "A;".
    if (i + 1 < text.size()) {
      switch (ch) {
        case ';':
          ch = ' ';
          [[fallthrough]];
        case ' ':
        case '.':
        case ',':
        case '-':
        case '\'':
          // In a run of separators each one uses up the flag and sets it again here, so the word
          // after the run still gets its capital.
          capitalizeNext = true;
          break;
        default:
          break;
      }
    }
  }
}

std::string PadTwoDigits(std::string_view text, PadOptions options) {
  if (options.keepEmpty && text.empty()) return {};
  std::string out(text);
  while (out.size() < 2) out.insert(out.begin(), '0');
  return out;
}

std::string IntToText(int32_t value) {
  return std::to_string(value);
}

std::optional<int32_t> ParseNumber(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Catches both the empty text and a lone sign.
  if (pos == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    // Checked after every digit, so the 64-bit value cannot overflow. The extra 1 lets the
    // magnitude 2147483648 through for INT32_MIN; the check after the sign is applied rejects it
    // when positive.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t TextToNumber(std::string_view text) {
  return ParseNumber(text).value_or(-1);
}

std::optional<Real48> ParseReal(std::string_view text) {
  // Check the form first: from_chars alone would also take "inf", "nan" and hex forms.
  size_t pos = 0;
  const size_t n = text.size();
  if (pos < n && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const size_t numberStart = pos;
  int digits = 0;
  while (pos < n && IsDigit(text[pos])) ++pos, ++digits;
  if (pos < n && text[pos] == '.') {
    ++pos;
    while (pos < n && IsDigit(text[pos])) ++pos, ++digits;
  }
  // Digits on both sides of the point are counted together, so ".5" and "3." pass and "." fails.
  if (digits == 0) return std::nullopt;
  if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) ++pos;
    int expDigits = 0;
    while (pos < n && IsDigit(text[pos])) ++pos, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (pos != n) return std::nullopt;

  // from_chars takes no "+" and no digit-less integer part before "."; hand it a tidy copy.
  std::string tidy;
  // At least one digit was found, so text[0] exists. "-.5" becomes "-0.5", and a "+" is dropped
  // because copying starts at numberStart.
  if (text[0] == '-') tidy += '-';
  if (text[numberStart] == '.') tidy += '0';
  tidy.append(text.substr(numberStart));
  double value = 0.0;
  const auto [end, ec] = std::from_chars(tidy.data(), tidy.data() + tidy.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double is zero for us too; too large does not fit.
    bool tiny = false;
    // from_chars leaves value untouched when out of range, so the exponent's sign tells the
    // direction. Searching from the "e" keeps the number's own minus out of it: "1e-400" gives
    // zero, "-1e400" gives nothing.
    const size_t e = tidy.find_first_of("eE");
    if (e != std::string::npos && tidy.find('-', e) != std::string::npos) tiny = true;
    if (!tiny) return std::nullopt;
    return Real48{};
  }
  if (ec != std::errc() || end != tidy.data() + tidy.size()) return std::nullopt;
  return Real48::FromDouble(value);
}

Real48 TextToReal(std::string_view text) {
  if (auto r = ParseReal(text)) return *r;
  return *Real48::FromDouble(-1.0);
}

std::string StripTrailingBackslash(std::string_view text) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return std::string(text);
}

std::string EnsureTrailingBackslash(std::string_view text) {
  return StripTrailingBackslash(text) + '\\';
}

std::string DateText() {
  // The clock is read once, so month, day and year belong to the same moment even around midnight.
  const platform::DateTime now = platform::GetClock().Now();
  return PadTwoDigits(IntToText(now.month)) + "-" + PadTwoDigits(IntToText(now.day)) + "-" +
         PadTwoDigits(IntToText(now.year % 100));
}

int32_t SecondsNow() {
  const platform::DateTime now = platform::GetClock().Now();
  return int32_t{now.hour} * 3600 + int32_t{now.minute} * 60 + int32_t{now.second};
}

Real48 SecondsNowReal() {
  return *Real48::FromDouble(SecondsNow());
}

bool TimedOut(Real48 start, int16_t limit) {
  // 9.5 elapsed seconds count as 9 and do not reach a limit of 10.
  return std::trunc(Elapsed(start)) >= limit;
}

bool TimedOutUntruncated(Real48 start, int16_t limit) {
  return Elapsed(start) >= limit;
}

}  // namespace toolkit
