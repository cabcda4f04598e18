/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. Going out, a byte indexes
 * the 256-entry table and AppendUtf8 encodes the result. Coming back, Utf8ToCp437 decodes each
 * sequence and looks it up in a sorted copy of that table, which is built once on first use.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

constexpr char32_t kTable[256] = {
#include "platform/cp437_table.inc"
};

struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256> entries{};
  Reverse() {
    // Sorting (code point, byte) pairs puts equal code points in byte order, so a search with byte
    // 0 lands on the lowest byte.
    for (int i = 0; i < 256; ++i) entries[i] = {kTable[i], static_cast<uint8_t>(i)};
    std::sort(entries.begin(), entries.end());
  }
};

const Reverse& ReverseTable() {
  static const Reverse r;
  return r;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
  return kTable[ch];
}

int UnicodeToCp437(char32_t cp) {
  // Taken before the search so that control codes keep their own value; the table holds glyphs for
  // them.
  if (cp < 0x80) return static_cast<int>(cp);
  const auto& e = ReverseTable().entries;
  auto it = std::lower_bound(e.begin(), e.end(), std::make_pair(cp, uint8_t{0}));
  if (it != e.end() && it->first == cp) return it->second;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example 0x2502 becomes E2 94 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  for (char c : text) AppendUtf8(out, kTable[static_cast<uint8_t>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    char32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    if (i + len > text.size()) {
      out += '?';
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Only the lead byte is skipped, so decoding picks up again at the next one: C3 41 gives "?A".
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    const int m = UnicodeToCp437(cp);
    out += m < 0 ? '?' : static_cast<char>(m);
  }
  return out;
}

}  // namespace platform
