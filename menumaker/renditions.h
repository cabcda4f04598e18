// The three renditions of a display menu: CLR (ANSI colour escapes), BBS (code page 437 box
// characters) and RIP (RIPscrip buttons and mouse regions).
//
// A generation step reads the definition file line by line through read, asks prepare whether
// to write the file at all (the existence prompt and creation), and hands every finished output
// line, without its line end, to write.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "menumaker/menudefs.h"

namespace menumaker {

// Gives the next line of the definition file; false at its end.
using ReadLineFn = std::function<bool(std::string& line)>;
// Takes one output line (the caller ends it with CR LF).
using WriteLineFn = std::function<void(std::string_view line)>;
// Opens the output file; false when it is to be skipped.
using PrepareFn = std::function<bool()>;

// Writes the display file of one menu in one rendition for a level. Returns false when prepare
// declined the file (then nothing was written).
bool WriteMenu(Rendition rendition, Menu menu, int16_t level, const ReadLineFn& read,
               const PrepareFn& prepare, const WriteLineFn& write);

// The RIP grid: 27 buttons and 27 mouse regions, 3 columns by 9 rows, numbered row by row.
constexpr int kRipCells = 27;
const std::array<std::string, kRipCells>& ButtonTable();
const std::array<std::string, kRipCells>& RegionTable();

// Text-window top row and panel bottom (MegaNums) of a door or order menu whose visible lines
// plus 3 come to total.
struct WindowSize {
  std::string_view top;
  std::string_view bottom;
};
WindowSize DoorOrderWindowSize(int total);

}  // namespace menumaker
