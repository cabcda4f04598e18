// What the two configuration editors (twnodcfg and twsyscfg) share beyond the console toolkit:
// - the start-up banner kept in scrambled form (ScrambleBanner at compile time, Build and
//   OpenEditorScreen at run time);
// - command-line switch parsing: upper-casing, the whole / first-two / contains tests, the value
//   from the third character on, and the "■" confirmation lines (ApplySwitches);
// - the offer to create a missing record file with its 30-second wait (OfferToCreate);
// - the file error screen ("An error has occurred reading ...", "Operation Halting!!!");
// Everything record-specific (fields, defaults, retries, the screens' own texts) stays with each
// editor.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/recordfield.h"
#include "toolkit/screen.h"

namespace toolkit {

// ---- Banner -------------------------------------------------------------------------------

// One banner line as the program keeps it: each byte is the character's code plus its 1-based
// position in the line plus the offset, modulo 256.
template <size_t N>
struct ScrambledLine {
  std::array<uint8_t, N> bytes{};
  constexpr std::span<const uint8_t> span() const { return bytes; }
};

// Scrambles a string literal at compile time, so that only the scrambled bytes are in the program.
template <size_t N>
consteval ScrambledLine<N - 1> ScrambleLine(const char (&text)[N], uint8_t offset) {
  ScrambledLine<N - 1> line;
  for (size_t i = 0; i + 1 < N; ++i)
    line.bytes[i] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + (i + 1) + offset);
  return line;
}

// The editor's three banner lines, scrambled with one offset.
template <size_t N1, size_t N2, size_t N3>
struct ScrambledBanner {
  uint8_t offset;
  ScrambledLine<N1> first;
  ScrambledLine<N2> second;
  ScrambledLine<N3> third;
  std::vector<std::string> Build() const;  // the lines in this order
};

template <size_t N1, size_t N2, size_t N3>
consteval ScrambledBanner<N1 - 1, N2 - 1, N3 - 1> ScrambleBanner(uint8_t offset,
                                                                 const char (&first)[N1],
                                                                 const char (&second)[N2],
                                                                 const char (&third)[N3]) {
  return {offset, ScrambleLine(first, offset), ScrambleLine(second, offset),
          ScrambleLine(third, offset)};
}

// Undoes the scrambling of one line.
std::string UnscrambleLine(std::span<const uint8_t> bytes, uint8_t offset);

// Rebuilds the banner lines, in the order given.
std::vector<std::string> BuildBanner(std::span<const std::span<const uint8_t>> lines,
                                     uint8_t offset);

// Writes the built lines last-built first, each with a line end, then one empty line.
void WriteBanner(const std::vector<std::string>& lines);

template <size_t N1, size_t N2, size_t N3>
std::vector<std::string> ScrambledBanner<N1, N2, N3>::Build() const {
  const std::span<const uint8_t> lines[] = {first.span(), second.span(), third.span()};
  return BuildBanner(lines, offset);
}

// An editor's first screen: clears it, turns the Ctrl-Break check off and writes the banner.
void OpenEditorScreen(const std::vector<std::string>& banner);

// ---- Command-line switches ----------------------------------------------------------------

enum class SwitchTest {
  kWhole,     // the whole argument equals the key ("/C+")
  kPrefix,    // the argument's first two characters are the key ("/B2400")
  kContains,  // the key occurs anywhere in an argument longer than 2 characters ("/O3")
};

struct SwitchRow {
  std::string_view key;  // upper case
  SwitchTest test;
  // Applies the switch to the record in memory. value is the argument from its third character
  // on (empty when shorter). Returns the confirmation text to show after "■ ", or nothing when
  // the value was refused and nothing changed.
  std::function<std::optional<std::string>(const std::string& value)> apply;
};

// A flag switch ("/C+" or "/C-" as the whole argument): sets one flag of the record (its bytes,
// which must outlive the row) to value and confirms with message.
SwitchRow FlagSwitch(std::string_view key, std::span<uint8_t> record, const Field& flag,
                     uint8_t value, std::string_view message);

// Upper-case form of a command-line argument (letters a..z only).
std::string UpperArgument(std::string_view arg);

// True when the upper-cased argument passes the row's test.
bool SwitchMatches(const SwitchRow& row, std::string_view upperArg);

// Upper-cases each argument and tests it against every row in order; each applied row writes
// its confirmation line. Arguments that match nothing are ignored. Returns how many rows applied.
int ApplySwitches(const std::vector<std::string>& args, std::span<const SwitchRow> table);

// Writes "■ " + text and a line end (■ is code page 437 character 254).
void WriteSwitchMessage(std::string_view text);

// ---- Start-up: a missing record file -------------------------------------------------------

// How long the creation offer waits for a key, in seconds.
constexpr int kCreateOfferSeconds = 30;

// Writes fileName + " not found!" with a BEL and a line end, then "Do you wish to create one?
// [y/N] ", and waits for a key until more than 30 seconds have passed (seconds of the day, with
// the midnight correction, so an offer made just before midnight still ends). A "y" or "Y" writes
// "Yes" and a line end and returns true; any other key or no key writes "No" and a line end and
// returns false. The key that answered is consumed.
bool OfferToCreate(std::string_view fileName);

// The file error screen: clears the screen, writes the message (for example "An error has
// occurred reading TWNODE.DAT!") and a line end, then "Operation Halting!!!", a BEL and a line
// end. The last I/O failure (which file, and why) is told at the end. The caller closes its file
// and halts with exit code 1.
void ShowFileError(std::string_view message);

// ---- Menu screens --------------------------------------------------------------------------

// A menu's command key: keys typed ahead are dropped, the cursor goes to (col, row) in the current
// window and the rest of the line is cleared, then one of the keys (upper case) is read.
char ReadCommandKey(int col, int row, std::string_view keys);

// The end of a usage screen: writes prompt, drops keys typed ahead and waits for a key (or the
// end of input). The key stays pending; the main menu's flush drops it.
void WaitWithPrompt(std::string_view prompt);

// A boxed sub-screen: remembers the cursor column and row, opens a box with a blue background and
// white text under the title; Close puts back the screen under it and the cursor where it was. A
// box that cannot be opened only beeps, and the texts then go to the current window.
class SubScreen {
 public:
  static constexpr uint8_t kBackground = 1;  // blue
  SubScreen(int left, int top, int right, int bottom, std::string_view title);
  ~SubScreen();  // closes when still open
  SubScreen(const SubScreen&) = delete;
  SubScreen& operator=(const SubScreen&) = delete;
  void Close();

 private:
  int col_, row_;
  bool open_ = true;
};

// A row of the editors' item lists: "<A> " + label, with two spaces before it except on the
// first row (which the screen starts at column 3).
std::string ItemText(char key, std::string_view label, bool first);

// One flag of the editors' toggle screen: "<key> " + label, then the flag as Yes/No or On/Off.
struct ToggleRow {
  char key;  // upper case
  std::string_view label;
  Field flag;
  bool yesNo;  // shown as Yes/No, else On/Off
};

// Where the toggle screen stands: its box, the column of the values, the command prompt's cursor.
struct ToggleScreenLayout {
  int left, top, right, bottom;
  int valueCol;
  int promptCol, promptRow;
};

// The editors' toggle screen: a box titled "Toggle Switches" with one row a flag, from (3, 2) on,
// and "ENTER COMMAND - [A B ... Q]? " below; each key flips its flag byte of the record (0
// becomes 1, anything else 0) and shows the new value. Q or ESC closes the box. True when a flag
// was changed.
bool RunToggleScreen(const ToggleScreenLayout& layout, std::span<const ToggleRow> rows,
                     std::span<uint8_t> record);

// How a value of an editor's value screen is shown.
enum class ValueShow {
  kNumber,      // in decimal
  kText,        // the stored bytes, each as its glyph
  kYesNo,       // a flag: Yes for any byte but 0
  kOffWhenSet,  // a flag: On for 0, Off for any other byte
};

// One value of an editor's value screen: its key, its text on the screen and where the value
// stands, and how it is changed. A flag (no ask label) is inverted at once; a number or a text
// is asked for with AskField on the screen's ask row ("Enter " + ask + ": ", numbers as digits
// with capitalized words, texts upper case) and taken when the answer is confirmed and, for a
// number, is not -1 (what an answer that is no number counts as) and within the field's range.
struct ValueRow {
  char key;  // upper case
  Field field;
  ValueShow shown;
  int textCol, textRow;  // the row's text ("<S> Serial Port No... : ")
  std::string_view text;
  int valueCol, valueRow;
  std::string_view ask;  // empty: a flag
  uint8_t maxLen = 0;
};

// Where a value screen asks: its command line, and the row AskField writes on.
struct ValueScreenLayout {
  int commandCol, commandRow;
  std::string_view command;  // "  ENTER COMMAND - [S B ... Q]? "
  bool flushKeys;            // keys typed ahead are dropped before each command key
  int askCol, askRow;
};

// Writes a row's value at its place (clearing the rest of the line) as it is shown.
void ShowValue(const ValueRow& row, std::span<const uint8_t> record);

// Shows a value; the default is ShowValue, a screen with something beside its values (a list
// that clearing the line would erase) narrows the window around the value itself.
using ValueShower = std::function<void(const ValueRow&, std::span<const uint8_t>)>;

// The editors' value screen inside an open box: writes every row's text and value, then loops:
// the command line at its place, FlushKeys when the layout says so, clear to the end of the line,
// read one of the rows' keys, Q or ESC. Q or ESC returns; a row's key changes its value as
// ValueRow says and shows it again. True when a value was changed.
bool RunValueScreen(const ValueScreenLayout& layout, std::span<const ValueRow> rows,
                    std::span<uint8_t> record, const ValueShower& show = ShowValue);

struct MainMenuItem {
  char key;               // upper case
  std::string_view name;  // written after the prompt when chosen
  std::function<void()> run;
};

// The editors' main menu: clears rows 5-25, writes the lines from (1,5) on, one a row, and loops:
// FlushKeys, cursor to (promptCol, promptRow), clear to the end of the line, read one of the
// items' keys, Q or ESC, write the item's name at the cursor and run it. Q and ESC write "Quit"
// and return.
void RunMainMenu(std::span<const std::string_view> lines, int promptCol, int promptRow,
                 std::span<const MainMenuItem> items);

}  // namespace toolkit
