/*
 * Turns raw lines of the menu definition files into entries and names the files read and written.
 * Section menus use one line format and the door and order menus another, but both get their
 * numbers through ParseLevel. Nothing here keeps state between calls or touches the disk, so the
 * order of calls does not matter.
 */
#include "menumaker/menudefs.h"

#include "toolkit/text.h"

namespace menumaker {

namespace {

struct MenuInfo {
  std::string_view file;
  std::string_view prefix;
};

MenuInfo Info(Menu menu) {
  switch (menu) {
    case Menu::kMain:
      return {"TWMAIN.MNU", "MAIN"};
    case Menu::kFile:
      return {"TWFILE.MNU", "FILE"};
    case Menu::kMsg:
      return {"TWMSG.MNU", "MSG"};
    case Menu::kSysop:
      return {"TWSYSOP.MNU", "SOP"};
    case Menu::kDoor:
      return {"TWDOOR.MNU", "TWDR"};
    case Menu::kOrder:
      return {"TWORDER.MNU", "TWORD"};
  }
  return {"", ""};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string_view DefinitionFile(Menu menu) {
  return Info(menu).file;
}

std::string OutputFileName(Menu menu, Rendition rendition, std::string_view levelText) {
  std::string name(Info(menu).prefix);
  name += levelText;
  switch (rendition) {
    case Rendition::kClr:
      name += ".CLR";
      break;
    case Rendition::kBbs:
      name += ".BBS";
      break;
    case Rendition::kRip:
      name += ".RIP";
      break;
  }
  // Twelve characters hold an 8.3 name. The cut falls on the end: TWORD, 1000 and .CLR make 13
  // characters and give TWORD1000.CL.
  if (name.size() > 12) name.resize(12);
  return name;
}

bool IsSectionMenu(Menu menu) {
  return menu != Menu::kDoor && menu != Menu::kOrder;
}

// Takes leading blanks, a sign and "$" for hexadecimal; anything after the digits, even a blank,
// fails and leaves 0.
bool ParseLevel(std::string_view text, int16_t* value) {
  *value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int d =
        base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(d);
    // Tested after each digit, so the 64-bit product cannot overflow however long the text is.
    if (magnitude >= kLimit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Only the low 16 bits are kept: 40000 becomes -25536, and -1 passes through as FFFF.
  if (negative) bits = 0u - bits;
  *value = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
  return true;
}

// "M Messages,,20,x" gives key M, text "Messages" and level 20. Without ",," only the hot key is
// set, and a level that does not parse leaves the entry's default.
SectionEntry ReadSectionEntry(std::string_view raw) {
  SectionEntry e;
  std::string line = toolkit::Trim(raw);
  if (!line.empty()) {
    e.hasHotKey = true;
    e.hotKey = line[0];
  }
  size_t sep = line.find(",,");
  if (sep == std::string::npos) return e;
  if (sep > 2) e.text = line.substr(2, sep - 2);
  std::string_view rest = std::string_view(line).substr(sep + 2);
  size_t comma = rest.find(',');
  if (comma != std::string_view::npos) rest = rest.substr(0, comma);
  int16_t level = 0;
  if (ParseLevel(rest, &level)) e.minLevel = level;
  return e;
}

// The label starts at the sixth character, past blanks and dots: "M [M]..Messages,,20" gives
// "Messages".
std::string RipSectionLabel(std::string_view raw) {
  std::string line = toolkit::Trim(raw);
  size_t sep = line.find(",,");
  if (sep == std::string::npos || sep <= 5) return {};
  size_t start = 5;
  while (start < sep && (line[start] == ' ' || line[start] == '.')) ++start;
  return line.substr(start, sep - start);
}

char DoorOrderKey(int lineNo) {
  if (lineNo <= 6) return static_cast<char>(64 + lineNo);
  if (lineNo <= 15) return static_cast<char>(65 + lineNo);
  return static_cast<char>(66 + lineNo);
}

// A plain number is the lowest level admitted. With "SEC" an operator decides, and a field lacking
// digits or operator hides the entry.
bool DoorOrderVisible(std::string_view field, int16_t level) {
  if (field.find("SEC") == std::string_view::npos) {
    int16_t v = 0;
    return ParseLevel(field, &v) && level >= v;
  }
  std::string digits;
  for (char c : field)
    if (c >= '0' && c <= '9') digits += c;
  int16_t n = 0;
  bool parsed = ParseLevel(digits, &n);
  // The two-character operators go first, since both also contain the "=" tested last.
  if (field.find(">=") != std::string_view::npos) return parsed && level >= n;
  if (field.find("<=") != std::string_view::npos) return parsed && level <= n;
  if (field.find('=') != std::string_view::npos) return parsed && level == n;
  return false;
}

DoorOrderEntry ReadDoorOrderEntry(std::string_view raw, int lineNo, int16_t level) {
  DoorOrderEntry e;
  e.lineNo = lineNo;
  e.key = DoorOrderKey(lineNo);
  std::string line = toolkit::Trim(raw);
  size_t comma = line.find(',');
  std::string field;
  if (comma == std::string::npos) {
    field = line;
  } else {
    e.text = line.substr(0, std::min(comma, kDoorOrderTextMax));
    field = toolkit::Trim(std::string_view(line).substr(comma + 1));
  }
  e.visible = DoorOrderVisible(field, level);
  return e;
}

}  // namespace menumaker
