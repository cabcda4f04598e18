// Menu definition files: the section lines of the Main, File, Msg and Sysop menus, the
// door/order lines of the door and order menus, visibility by security level and the names of
// the display files written for a level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace menumaker {

enum class Menu { kMain, kFile, kMsg, kSysop, kDoor, kOrder };
enum class Rendition { kClr, kBbs, kRip };

// Definition file of a menu ("TWMAIN.MNU" ...).
std::string_view DefinitionFile(Menu menu);
// Output file name: prefix + the level as typed + extension, cut to 12 characters.
std::string OutputFileName(Menu menu, Rendition rendition, std::string_view levelText);

bool IsSectionMenu(Menu menu);

// Reads a security level: leading spaces, an optional sign, then decimal digits or "$" and
// hexadecimal digits, nothing else. A magnitude of 2^31 or more fails. The value is the low 16
// bits, read as signed. Fails with value 0.
bool ParseLevel(std::string_view text, int16_t* value);

// One line of a section menu: hot key, the text the text renditions show and the lowest level
// that sees it.
struct SectionEntry {
  bool hasHotKey = false;  // an empty line has no first character
  char hotKey = 0;
  std::string text;
  int16_t minLevel = 0;
};

// Reads a section line (trimmed first).
SectionEntry ReadSectionEntry(std::string_view line);
inline bool Visible(const SectionEntry& e, int16_t level) {
  return level >= e.minLevel;
}
// The label of the RIP button: characters 6 up to the first ",," of the trimmed line, without
// its leading run of dots and spaces.
std::string RipSectionLabel(std::string_view line);

// One line of the door or order menu.
struct DoorOrderEntry {
  int lineNo = 0;  // 1..24
  char key = 0;
  std::string text;  // at most 25 characters
  bool visible = false;
};

constexpr int kDoorOrderLines = 24;
constexpr size_t kDoorOrderTextMax = 25;

// The key of a door/order line: A..F, H..P, R..Z for lines 1..24 ("G" and "Q" stay free).
char DoorOrderKey(int lineNo);
// Reads a door/order line (trimmed first) with its line number, deciding visibility at level.
DoorOrderEntry ReadDoorOrderEntry(std::string_view line, int lineNo, int16_t level);
// Visibility of a door/order security field (already trimmed) at level.
bool DoorOrderVisible(std::string_view field, int16_t level);

}  // namespace menumaker
