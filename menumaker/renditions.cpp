/*
 * Turns one menu definition into display lines without touching a file itself: input, the go-ahead
 * and output come in as callbacks. WriteMenu sends RIP to WriteRipMenu and the other two
 * renditions to WriteTextMenu. The text path pairs cells into lines in TextMenu, which needs
 * Header first, then the cells, then one Footer to flush a half-filled line. The RIP path draws
 * through RipButtons, which keeps the key of each button so that the mouse regions can follow in
 * the same order. Nothing may be written before prepare has returned true.
 */
#include "menumaker/renditions.h"

#include <vector>

#include "toolkit/text.h"

namespace menumaker {

namespace {

// ---- CLR and BBS ----------------------------------------------------------------------------

constexpr size_t kBbsCell = 36;
// Two cells and the two-space margin fill the 72-column inner panel: 2 + 35 + 35. The BBS box is
// 75 wide inside: 3 + 36 + 36.
constexpr size_t kClrCell = 35;

// Ends a coloured stretch, so that its background does not run on into whatever is shown next.
const std::string kReset = "\x1b[00;40;m";

// Escapes that switch to the border colour and to the panel colour behind the cells. They take no
// columns on the screen, so width sums leave them out.
struct ClrColours {
  std::string frame;
  std::string inner;
};

ClrColours Colours(Menu menu) {
  switch (menu) {
    case Menu::kMain:
      return {"\x1b[30;47;1m", "\x1b[37;45;1m"};
    case Menu::kFile:
      return {"\x1b[37;43;1m", "\x1b[37;44;1m"};
    case Menu::kMsg:
      return {"\x1b[37;44;1m", "\x1b[37;41;1m"};
    case Menu::kSysop:
      return {"\x1b[37;43;1m", "\x1b[37;42;1m"};
    // Door and order menus share the pair after the switch, which equals the File menu's.
    case Menu::kDoor:
    case Menu::kOrder:
      break;
  }
  return {"\x1b[37;43;1m", "\x1b[37;44;1m"};
}

// The title between the box corners of the BBS rendition.
std::string_view BbsTitle(Menu menu) {
  switch (menu) {
    case Menu::kMain:
      return " TARNWICK MAIN MENU  ";
    case Menu::kFile:
      return " TARNWICK FILE MENU  ";
    case Menu::kMsg:
      return "  TARNWICK MSG MENU  ";
    case Menu::kSysop:
      return " TARNWICK SYSOP MENU ";
    case Menu::kDoor:
      return " TARNWICK DOOR MENU  ";
    case Menu::kOrder:
      // 22 characters where the other titles have 21; Header measures the title, so the frame
      // still closes in the same column.
      return " TARNWICK ORDER MENU  ";
  }
  return {};
}

// The 78-column title line of the CLR rendition.
std::string ClrTitle(Menu menu) {
  // The three parts must come to 78 columns, the width of the frame: 28 + 18 + 32 for the Main
  // menu.
  auto line = [](size_t before, std::string_view title, size_t after) {
    return std::string(before, ' ') + std::string(title) + std::string(after, ' ');
  };
  switch (menu) {
    case Menu::kMain:
      return line(28, "TARNWICK MAIN MENU", 32);
    case Menu::kFile:
      return line(28, "TARNWICK FILE MENU", 32);
    case Menu::kMsg:
      return line(27, "TARNWICK MESSAGE MENU", 30);
    case Menu::kSysop:
      return line(28, "TARNWICK SYSOP MENU", 31);
    case Menu::kDoor:
      return line(28, "TARNWICK DOOR MENU", 32);
    case Menu::kOrder:
      return line(28, "TARNWICK ORDER MENU", 31);
  }
  return {};
}

std::string Repeat(size_t n, uint8_t ch) {
  return std::string(n, static_cast<char>(ch));
}

// Places cells two to a line, left column for odd cellColumn, right for even.
class TextMenu {
 public:
  // Keeps a reference to write, not a copy, so the callback must outlive this object.
  TextMenu(Rendition rendition, Menu menu, const WriteLineFn& write)
      : bbs_(rendition == Rendition::kBbs), menu_(menu), colours_(Colours(menu)), write_(write) {}

  size_t CellWidth() const { return bbs_ ? kBbsCell : kClrCell; }

  // The BBS lines from the second on are 77 columns wide. The title takes w of them and the fill
  // after it 47 - w, so a title may not exceed 47 characters: w = 21 leaves 26, w = 22 leaves 25.
  void Header() {
    if (bbs_) {
      std::string_view t = BbsTitle(menu_);
      size_t w = t.size();
      write_("\x02" + std::string(27, ' ') + "\xDA" + Repeat(w, 0xC4) + "\xBF");
      write_("\xD5" + Repeat(26, 0xCD) + "\xB5" + std::string(t) + "\xC6" + Repeat(47 - w, 0xCD) +
             "\xB8");
      write_("\xB3" + std::string(26, ' ') + "\xC0" + Repeat(w, 0xC4) + "\xD9" +
             std::string(47 - w, ' ') + "\xB3");
      write_("\xB3" + std::string(75, ' ') + "\xB3");
    } else {
      const std::string& f = colours_.frame;
      write_("\x02\x03");
      write_(f + ClrTitle(menu_) + kReset);
      write_(f + "  " + colours_.inner + std::string(72, ' ') + f + "    " + kReset);
    }
  }

  // A left cell only starts line_; the right one completes it and writes it out. Cells must
  // already have full width, or the right edge would not line up.
  void Cell(std::string_view cell) {
    if (cellColumn_ % 2 == 1) {
      line_ = bbs_ ? std::string("\xB3   ") : colours_.frame + "  " + colours_.inner + "  ";
      line_ += cell;
    } else {
      line_ += cell;
      line_ += RightEdge();
      write_(line_);
      line_.clear();
    }
    ++cellColumn_;
  }

  // Only pads: a text longer than the cell is not cut and pushes the right edge outwards.
  void SectionCell(std::string_view text) {
    std::string cell(text);
    if (cell.size() < CellWidth()) cell.append(CellWidth() - cell.size(), ' ');
    Cell(cell);
  }

  void DoorOrderCell(char key, std::string_view text) {
    std::string cell = "<";
    cell += key;
    cell += "> ";
    // Dots and text share 27 columns, so a 5-character text gets 22 dots. The text must not be
    // longer than 27, as the unsigned difference would wrap to a huge count; kDoorOrderTextMax
    // keeps it to 25.
    cell.append(27 - text.size(), '.');
    cell += ' ';
    cell += text;
    // Brings the cell to its exact width: 4 + 27 + 1 + 4 = 36 for BBS, one less for CLR.
    cell.append(bbs_ ? 4 : 3, ' ');
    Cell(cell);
  }

  void Footer() {
    // An even column means that a left cell is still waiting in line_. A blank right cell
    // completes it; without this the last entry of an odd number would be lost.
    if (cellColumn_ % 2 == 0) {
      line_ += std::string(CellWidth(), ' ');
      line_ += RightEdge();
      write_(line_);
      line_.clear();
    }
    if (bbs_) {
      write_("\xB3" + std::string(75, ' ') + "\xB3");
      write_("\xD4" + Repeat(75, 0xCD) + "\xBE");
    } else {
      const std::string& f = colours_.frame;
      write_(f + "  " + colours_.inner + std::string(72, ' ') + kReset + kReset + "  " + f + "  " +
             kReset);
      write_(f + "    " + kReset + std::string(72, ' ') + f + "  " + kReset);
      write_(f + std::string(78, ' ') + kReset);
    }
  }

 private:
  std::string RightEdge() const {
    return bbs_ ? std::string("\xB3") : kReset + "  " + colours_.frame + "  " + kReset;
  }

  bool bbs_;
  Menu menu_;
  ClrColours colours_;
  const WriteLineFn& write_;
  // Only its parity counts, and that survives the wrap from 255 to 0, so long menus keep their
  // columns.
  uint8_t cellColumn_ = 1;
  std::string line_;
};

// The fixed entries after the door and order lines, as the text renditions show them.
std::vector<std::string_view> FixedTextCells(Menu menu) {
  if (menu == Menu::kDoor)
    return {"<G> .......... Goodbye & Log Off", "<?> ............. Door Bulletins",
            "<Q> ....................... Quit"};
  return {"<G> .......... Goodbye & Log Off", "<Q> .......... Quit To Main Menu"};
}

bool WriteTextMenu(Rendition rendition, Menu menu, int16_t level, const ReadLineFn& read,
                   const PrepareFn& prepare, const WriteLineFn& write) {
  // Asked before the first read, so a declined file costs no reading of the definition.
  if (!prepare()) return false;
  TextMenu out(rendition, menu, write);
  out.Header();
  std::string line;
  if (IsSectionMenu(menu)) {
    while (read(line)) {
      SectionEntry e = ReadSectionEntry(line);
      // A hidden entry takes no cell; the later ones move up into its place.
      if (Visible(e, level)) out.SectionCell(e.text);
    }
  } else {
    for (int lineNo = 1; lineNo <= kDoorOrderLines && read(line); ++lineNo) {
      DoorOrderEntry e = ReadDoorOrderEntry(line, lineNo, level);
      if (e.visible) out.DoorOrderCell(e.key, e.text);
    }
    // The fixed cells are 32 characters; the padding makes them full cells.
    for (std::string_view fixed : FixedTextCells(menu)) out.SectionCell(fixed);
  }
  out.Footer();
  return true;
}

// ---- RIP ------------------------------------------------------------------------------------

constexpr int kRipSectionLines = 27;

std::string_view RipTitle(Menu menu) {
  switch (menu) {
    case Menu::kMain:
      return "Main Menu";
    case Menu::kFile:
      return "File Menu";
    case Menu::kMsg:
      return "Message Menu";
    case Menu::kSysop:
      return "Sysop Menu";
    case Menu::kDoor:
      return "Door Menu";
    case Menu::kOrder:
      return "Order Menu";
  }
  return {};
}

// The window reset has to come first, as it would undo the text window and panel set up after it.
// The two size fields are spliced in as they stand and must be exactly two MegaNum digits each.
void RipHeader(Menu menu, WindowSize size, const WriteLineFn& write) {
  write("!|*");
  write("!|1K|w00" + std::string(size.top) + "271610|c0F|W00|=00000001|R0000HR" +
        std::string(size.bottom) + "|s006N6N6N0072727201|F4Y2N0F|c0C");
  write("!|Y01000400|@3C00TARNWICK BBS " + std::string(RipTitle(menu)));
  write("!|1B5A0G0200LU03000009080B0000000000003R|Y00000100");
  write("!|Y00000100");
}

// Buttons written so far and the host command (key) of each.
class RipButtons {
 public:
  explicit RipButtons(const WriteLineFn& write) : write_(write) {}

  void Button(std::string_view label, std::string_view key) {
    // Also guards the tables and keys_, which have exactly kRipCells elements.
    if (count_ >= kRipCells) return;  // the grid is full
    // The table entry ends with the "<>" that closes the empty icon field; the label and a second
    // "<>" follow. The host command stays empty because the mouse region sends the key.
    write_(ButtonTable()[count_] + std::string(label) + "<>");
    // Copied into an owned string: the view from the section loop points into an entry that is
    // gone by the time Regions runs.
    keys_[count_] = key;
    ++count_;
  }

  void Regions() {
    // Region n covers button n, so this runs once, after the last Button call.
    for (int n = 0; n < count_; ++n) write_(RegionTable()[n] + keys_[n]);
    write_("!|#|#|#");
  }

 private:
  const WriteLineFn& write_;
  int count_ = 0;
  std::array<std::string, kRipCells> keys_;
};

bool WriteRipMenu(Menu menu, int16_t level, const ReadLineFn& read, const PrepareFn& prepare,
                  const WriteLineFn& write) {
  std::string line;
  if (IsSectionMenu(menu)) {
    if (!prepare()) return false;
    RipHeader(menu, {"0R", "5R"}, write);
    RipButtons buttons(write);
    // Lines after the 27th have no cell of the grid and are left out.
    for (int n = 1; n <= kRipSectionLines && read(line); ++n) {
      SectionEntry e = ReadSectionEntry(line);
      if (!Visible(e, level)) continue;
      // An empty line has no hot key: its region sends nothing.
      buttons.Button(RipSectionLabel(line),
                     e.hasHotKey ? std::string_view(&e.hotKey, 1) : std::string_view());
    }
    buttons.Regions();
    return true;
  }

  // The window size in the header depends on how many lines are visible, so the whole definition
  // is read before anything is written, and here even before prepare is asked.
  std::vector<DoorOrderEntry> entries;
  entries.reserve(kDoorOrderLines);
  int visible = 0;
  for (int lineNo = 1; lineNo <= kDoorOrderLines && read(line); ++lineNo) {
    entries.push_back(ReadDoorOrderEntry(line, lineNo, level));
    if (entries.back().visible) ++visible;
  }
  if (!prepare()) return false;
  RipHeader(menu, DoorOrderWindowSize(visible + 3), write);
  RipButtons buttons(write);
  for (const DoorOrderEntry& e : entries)
    if (e.visible) buttons.Button(e.text, std::string_view(&e.key, 1));
  // At most 24 lines and these three fixed buttons make 27, which just fills the grid.
  if (menu == Menu::kDoor) buttons.Button("Door Bulletins", "?");
  buttons.Button("Quit To Main Menu", "Q");
  buttons.Button("Goodbye & Log Off", "G");
  buttons.Regions();
  return true;
}

// MegaNum fields of the grid, by column and by row.
constexpr std::string_view kButtonX0[3] = {"0D", "68", "C2"};
constexpr std::string_view kButtonX1[3] = {"5K", "B4", "GO"};
constexpr std::string_view kButtonX1LastRow = "P5";
// Rows start 24 units apart: "14" is 1 * 36 + 4 = 40, "1S" is 64, "2G" is 88.
constexpr std::string_view kButtonY0[9] = {"14", "1S", "2G", "34", "3S", "4G", "54", "5S", "6G"};
constexpr std::string_view kButtonY1[9] = {"1K", "28", "2W", "3K", "48", "4W", "5K", "6K", "7K"};
// Regions have their own fields because they differ slightly from the buttons: the middle column
// starts at "68" = 224 for a button and at "6A" = 226 for its region. Moving a column or row means
// changing both sets.
constexpr std::string_view kRegionX0[3] = {"0D", "6A", "C2"};
constexpr std::string_view kRegionX1[3] = {"5L", "BF", "HA"};
constexpr std::string_view kRegionY0[9] = {"13", "1S", "2G", "34", "3S", "4G", "53", "5S", "6G"};
constexpr std::string_view kRegionY1[9] = {"1J", "27", "2V", "3J", "47", "4V", "5J", "67", "6V"};

// Two base-36 digits, high one first: 26 gives "0Q". The value must lie in 0..1295, or the digit
// lookup leaves the table.
std::string MegaNum2(int value) {
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {kDigits[value / 36], kDigits[value % 36]};
}

}  // namespace

const std::array<std::string, kRipCells>& ButtonTable() {
  // Built on the first call and kept for the run, so the returned reference stays valid. Cell 4 is
  // row 1, column 1 and becomes "!|1U681SB4280000<>".
  static const std::array<std::string, kRipCells> table = [] {
    std::array<std::string, kRipCells> t;
    for (int n = 0; n < kRipCells; ++n) {
      int row = n / 3, col = n % 3;
      std::string_view x1 = row == 8 ? kButtonX1LastRow : kButtonX1[col];
      t[n] = "!|1U" + std::string(kButtonX0[col]) + std::string(kButtonY0[row]) + std::string(x1) +
             std::string(kButtonY1[row]) + "0000<>";
    }
    return t;
  }();
  return table;
}

const std::array<std::string, kRipCells>& RegionTable() {
  static const std::array<std::string, kRipCells> table = [] {
    std::array<std::string, kRipCells> t;
    for (int n = 0; n < kRipCells; ++n) {
      int row = n / 3, col = n % 3;
      // Unlike a button, a region carries its own number: cell 4 gives "!|1M046A1SBF271100000",
      // and Regions appends the key.
      t[n] = "!|1M" + MegaNum2(n) + std::string(kRegionX0[col]) + std::string(kRegionY0[row]) +
             std::string(kRegionX1[col]) + std::string(kRegionY1[row]) + "1100000";
    }
    return t;
  }();
  return table;
}

// Three cells make a row, so 18 visible lines give total 21, seven rows and the size that the
// section menus use as well. Totals below 13 share the smallest window.
WindowSize DoorOrderWindowSize(int total) {
  if (total >= 25 && total <= 27) return {"0X", "7A"};
  if (total >= 22 && total <= 24) return {"0U", "6G"};
  if (total >= 19 && total <= 21) return {"0R", "5R"};
  if (total >= 15 && total <= 18) return {"0O", "55"};
  if (total >= 13 && total <= 14) return {"0M", "4M"};
  return {"0I", "3S"};
}

bool WriteMenu(Rendition rendition, Menu menu, int16_t level, const ReadLineFn& read,
               const PrepareFn& prepare, const WriteLineFn& write) {
  if (rendition == Rendition::kRip) return WriteRipMenu(menu, level, read, prepare, write);
  return WriteTextMenu(rendition, menu, level, read, prepare, write);
}

}  // namespace menumaker
