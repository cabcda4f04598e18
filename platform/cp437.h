// Code page 437, the character set of every text the suite reads, writes and shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The Unicode code point of a code page 437 byte as it shows on screen (0x01-0x1F and 0x7F as
// the PC's glyphs, 0x00 as a space).
char32_t Cp437ToUnicode(uint8_t ch);
// The code page 437 byte for a Unicode code point, or -1 when the code page has none. ASCII
// maps to itself.
int UnicodeToCp437(char32_t cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-8 of a code page 437 text, every byte shown as its glyph.
std::string Cp437ToUtf8(std::string_view text);
// Code page 437 of a UTF-8 text; characters the code page lacks become '?'.
std::string Utf8ToCp437(std::string_view text);

}  // namespace plat
