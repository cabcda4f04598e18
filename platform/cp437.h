// Code page 437, the character set of every text the suite reads, writes and shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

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

// How a code page 437 byte is drawn where a terminal cannot show Unicode: the frames, shades,
// blocks, bullets and arrows as one of these shapes (the terminal's line-drawing set has them),
// everything else as itself when it is printable ASCII. kV and kH are lines, kUL..kLR corners
// (upper/lower, left/right), kLT..kBT tees (left, right, top, bottom), kPlus the crossing.
enum class Cp437Shape {
  kNone,
  kV,
  kH,
  kUL,
  kUR,
  kLL,
  kLR,
  kLT,
  kRT,
  kTT,
  kBT,
  kPlus,
  kShade,
  kBlock,
  kBullet,
  kDegree,
  kPlusMinus,
  kUp,
  kDown,
  kRight,
  kLeft
};

Cp437Shape ShapeOf(uint8_t ch);
// The byte in plain ASCII: frames as '+', '-' and '|', shades and blocks as '#', and so on; a
// byte with no ASCII look is '?', 0 a space.
char AsciiFor(uint8_t ch);

}  // namespace platform
