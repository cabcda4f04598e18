// Text, number, path, date and time helpers shared by the programs.
//
// Texts are std::string holding code page 437 bytes. Upper- and lower-casing touch only the
// letters a..z / A..Z, as the DOS run-time did; every other byte is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/real48.h"

namespace toolkit {

// The most characters an in-memory string holds.
constexpr size_t kMaxText = 255;

// a..z to A..Z; any other byte unchanged.
char UpCase(char ch);

// ---- Text -----------------------------------------------------------------------------------

// Every letter a..z becomes A..Z.
std::string UpperCaseText(std::string_view text);

// Removes leading and trailing spaces (the space character only).
std::string Trim(std::string_view text);

// Makes a name look like one: leading and trailing spaces go, the first letter of each word is
// upper case and the others lower case; a word starts after a space, ".", ";", ",", "-" or "'",
// and each ";" becomes a space. "mARY o'brien;jones" becomes "Mary O'Brien Jones".
void CapitalizeWords(std::string& text);

struct PadOptions {
  bool keepEmpty = false;  // an empty text stays empty (the file-listing maker's form)
};
// Prefixes "0" while the text is shorter than two characters ("" gives "00", "7" gives "07").
std::string PadTwoDigits(std::string_view text, PadOptions options = {});

// ---- Numbers --------------------------------------------------------------------------------

// Plain decimal, "-" for negatives, no padding.
std::string IntToText(int32_t value);

// The value of a whole text that is a decimal integer: an optional "+" or "-" followed by one or
// more digits, nothing else, within the 32-bit signed range. Nothing otherwise.
std::optional<int32_t> ParseNumber(std::string_view text);

// ParseNumber, with -1 for a text that is not a number (an empty text included). A text that
// really says -1 cannot be told from an error: callers treat any negative value as no value.
int32_t TextToNumber(std::string_view text);

// The value of a whole text that is a decimal real: an optional sign, digits with an optional
// "." (at least one digit in all), an optional exponent "E" or "e" with optional sign and digits.
// Nothing when the text is no such number or its value does not fit a 6-byte real.
std::optional<Real48> ParseReal(std::string_view text);

// ParseReal, with -1.0 for a text that is not a number.
Real48 TextToReal(std::string_view text);

// ---- Paths ----------------------------------------------------------------------------------

// Removes all trailing "\" characters, then appends exactly one.
std::string EnsureTrailingBackslash(std::string_view text);
// Removes all trailing "\" characters.
std::string StripTrailingBackslash(std::string_view text);

// True when the path names an existing directory (a drive alone, "C:" or "C:\", its root). The
// current directory is never changed to find out.
bool DirectoryExists(std::string_view path);
// Makes sure a directory exists: when it is not there, it is created (one level, as DOS does).
// The current drive and directory are never changed. The path always comes back
// with exactly one trailing "\". True when the directory exists or was created. Writes nothing.
bool CheckPath(std::string& path);

// ---- Date and time --------------------------------------------------------------------------

// Today's date as "MM-DD-YY" (the year modulo 100), always 8 characters.
std::string DateText();

// Seconds since midnight of the system clock, 0..86399.
int32_t SecondsNow();

// SecondsNow as a 6-byte real, the form in which start times are kept for TimedOut.
Real48 SecondsNowReal();

// True when at least limit whole seconds have passed since start (a SecondsNow value). A start
// later than now means a midnight has passed in between; it then counts from the day before.
bool TimedOut(Real48 start, int16_t limit);

// The same test without first truncating the elapsed time to whole seconds (the door's form);
// the two agree for whole-second start times.
bool TimedOutUntruncated(Real48 start, int16_t limit);

}  // namespace toolkit
