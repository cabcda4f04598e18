/*
 * Runs the start-up, switch handling and menu screens of a record editor. Values are read and
 * changed in place in the caller's record bytes; saving them is left to the caller, who learns
 * from the returned flag or count whether something was applied. Each menu loop collects its
 * accepted keys from its rows, adds Q and ESC, and uses the key read to find the row.
 * OpenEditorScreen comes before RunMainMenu, which clears from row 5 down and so keeps the banner.
 * SubScreen relies on the program's single box save buffer, so one must be closed before the next
 * is opened.
 */
#include "toolkit/cfgeditor.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/box.h"
#include "toolkit/input.h"
#include "toolkit/text.h"

namespace toolkit {

std::string UnscrambleLine(std::span<const uint8_t> bytes, uint8_t offset) {
  std::string line(bytes.size(), '\0');
  // The cast to uint8_t wraps modulo 256, which undoes a wrap made while scrambling. With offset
  // 10, a first byte of 5 gives 5 - 1 - 10 = -6, stored as 250; forwards, 250 + 1 + 10 = 261 wraps
  // to 5 again.
  for (size_t i = 0; i < bytes.size(); ++i)
    line[i] = static_cast<char>(static_cast<uint8_t>(bytes[i] - (i + 1) - offset));
  return line;
}

std::vector<std::string> BuildBanner(std::span<const std::span<const uint8_t>> lines,
                                     uint8_t offset) {
  std::vector<std::string> built;
  built.reserve(lines.size());
  for (const auto& line : lines) built.push_back(UnscrambleLine(line, offset));
  return built;
}

void WriteBanner(const std::vector<std::string>& lines) {
  platform::Console& con = platform::Con();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) con.WriteLn(*it);
  con.WriteLn();
}

void OpenEditorScreen(const std::vector<std::string>& banner) {
  platform::Console& con = platform::Con();
  con.ClrScr();
  // Direct screen writing means nothing here: every write goes to the console's screen memory.
  con.SetCheckBreak(false);
  WriteBanner(banner);
}

std::string UpperArgument(std::string_view arg) {
  return UpperCaseText(arg);
}

SwitchRow FlagSwitch(std::string_view key, std::span<uint8_t> record, const Field& flag,
                     uint8_t value, std::string_view message) {
  // The capture copies the field but not what the views point to: the record bytes, the key's
  // characters and the message's characters must all stay alive as long as the row is used.
  return {key, SwitchTest::kWhole, [=](const std::string&) -> std::optional<std::string> {
            SetNumber(record, flag, value);
            return std::string(message);
          }};
}

bool SwitchMatches(const SwitchRow& row, std::string_view upperArg) {
  switch (row.test) {
    case SwitchTest::kWhole:
      return upperArg == row.key;
    case SwitchTest::kPrefix:
      // A bare two-character argument matches too, so apply must cope with an empty value here;
      // the contains test below rules that case out by its length check.
      return upperArg.substr(0, 2) == row.key;
    case SwitchTest::kContains:
      return upperArg.size() > 2 && upperArg.find(row.key) != std::string_view::npos;
  }
  return false;
}

int ApplySwitches(const std::vector<std::string>& args, std::span<const SwitchRow> table) {
  int applied = 0;
  for (const std::string& raw : args) {
    const std::string arg = UpperArgument(raw);
    // "/b2400" becomes "/B2400" and hands over "2400"; a whole-argument switch such as "/C+" hands
    // over "+", which FlagSwitch ignores.
    const std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
    for (const SwitchRow& row : table) {
      // The search goes on after a match, so one argument can apply several rows, and where two
      // rows set the same field the later one wins.
      if (!SwitchMatches(row, arg)) continue;
      if (std::optional<std::string> message = row.apply(value)) {
        WriteSwitchMessage(*message);
        ++applied;
      }
    }
  }
  return applied;
}

void WriteSwitchMessage(std::string_view text) {
  platform::Console& con = platform::Con();
  con.WriteChar(254);
  con.Write(" ");
  con.WriteLn(text);
}

namespace {

// Seconds from start to now on the seconds-of-day clock; a midnight in between is allowed for.
int32_t ElapsedSince(int32_t start) {
  int32_t elapsed = platform::SecondsOfDay() - start;
  // Started at 86390 and read again at 5, the difference is -86385, and adding a day's 86400
  // seconds gives 15. This holds for waits shorter than a day.
  if (elapsed < 0) elapsed += 86400;
  return elapsed;
}

}  // namespace

bool OfferToCreate(std::string_view fileName) {
  platform::Console& con = platform::Con();
  const int32_t start = platform::SecondsOfDay();
  con.Write(fileName);
  con.Write(" not found!\a");
  con.WriteLn();
  con.Write("Do you wish to create one? [y/N] ");
  bool pressed = false;
  // The key test stands before the time test, so a key that is already waiting counts even when
  // the time has run out. There is no flush before it: a key typed ahead answers the offer.
  while (!(pressed = con.KeyPressed()) && ElapsedSince(start) <= kCreateOfferSeconds) {
    // Wait in the OS; look at the seconds count again at least every quarter second.
    if (con.WaitForKey(250)) {
      pressed = true;
      break;
    }
  }
  if (pressed) {
    const uint8_t k = con.ReadKey();
    if (k == 'y' || k == 'Y') {
      con.WriteLn("Yes");
      return true;
    }
  }
  con.WriteLn("No");
  return false;
}

void ShowFileError(std::string_view message) {
  platform::Console& con = platform::Con();
  con.ClrScr();
  con.WriteLn(message);
  con.Write("Operation Halting!!!\a");
  con.WriteLn();
  platform::TellIoFailure();  // the message names neither the reason nor the host file
}

void WaitWithPrompt(std::string_view prompt) {
  platform::Console& con = platform::Con();
  con.Write(prompt);
  // Dropping typed-ahead keys after the prompt is written makes the wait depend on a key pressed
  // from now on.
  FlushKeys();
  while (!con.KeyPressed())
    if (!con.WaitForKey(-1)) break;  // no more input will come
}

std::string ItemText(char key, std::string_view label, bool first) {
  std::string text = first ? "<" : "  <";
  text += key;
  text += "> ";
  text += label;
  return text;
}

bool RunToggleScreen(const ToggleScreenLayout& layout, std::span<const ToggleRow> rows,
                     std::span<uint8_t> record) {
  SubScreen screen(layout.left, layout.top, layout.right, layout.bottom, "Toggle Switches");
  platform::Console& con = platform::Con();
  std::string keys;
  std::string prompt = "  ENTER COMMAND - [";
  // The box has to be open by now, since its interior becomes the window that these coordinates
  // count in.
  con.GotoXY(3, 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ToggleRow& row = rows[i];
    con.Write(ItemText(row.key, row.label, i == 0));
    // ShowFlag ends the line, so the next row starts at column 1; the two spaces from ItemText
    // then bring its "<" to column 3, in line with the first row.
    ShowFlag(static_cast<uint8_t>(GetNumber(record, row.flag)), row.yesNo);
    keys += row.key;
    prompt += row.key;
    prompt += ' ';
  }
  con.WriteLn();
  con.Write(prompt + "Q]? ");
  // Q and ESC go behind the row keys, so a key's position in the string equals its row's index.
  // Row keys must be unique and must not be Q, which leaves the screen.
  keys = KeysOrEsc(keys + 'Q');
  bool changed = false;
  for (;;) {
    const char k = ReadCommandKey(layout.promptCol, layout.promptRow, keys);
    if (LeavesMenu(k)) break;
    const size_t i = keys.find(k);
    const Field& flag = rows[i].flag;
    SetNumber(record, flag, GetNumber(record, flag) == 0 ? 1 : 0);
    con.GotoXY(layout.valueCol, 2 + static_cast<int>(i));
    ShowFlag(static_cast<uint8_t>(GetNumber(record, flag)), rows[i].yesNo);
    // Stays set even when a second press brings the flag back to its old value.
    changed = true;
  }
  screen.Close();
  return changed;
}

void ShowValue(const ValueRow& row, std::span<const uint8_t> record) {
  platform::Console& con = platform::Con();
  con.GotoXY(row.valueCol, row.valueRow);
  const int32_t n = GetNumber(record, row.field);
  switch (row.shown) {
    case ValueShow::kNumber:
      con.Write(IntToText(n));
      break;
    case ValueShow::kText:
      // A stored text may hold any byte: each is shown as its glyph, so a CR or LF in a modem
      // string cannot move the cursor or scroll the box.
      con.WriteGlyphs(GetText(record, row.field.Text()));
      break;
    case ValueShow::kYesNo:
      con.Write(n != 0 ? "Yes" : "No");
      break;
    case ValueShow::kOffWhenSet:
      con.Write(n == 0 ? "On" : "Off");
      break;
  }
  // Removes what is left of a longer old value: without it, 12 written over 2400 would read 1200.
  con.ClrEol();
}

namespace {

// Changes a row's value as the sysop asks; true when it changed.
bool ChangeValue(const ValueScreenLayout& layout, const ValueRow& row, std::span<uint8_t> record) {
  if (row.ask.empty()) {
    SetNumber(record, row.field, GetNumber(record, row.field) == 0 ? 1 : 0);
    return true;
  }
  const bool text = row.field.type == FieldType::kText;
  // AskField takes the label in this string and returns the answer in the same one, hence a copy
  // of row.ask.
  std::string answer(row.ask);
  if (!AskField(answer, row.maxLen, static_cast<uint8_t>(layout.askCol),
                static_cast<uint8_t>(layout.askRow),
                {.upperCase = text, .numeric = !text, .capitalize = !text}))
    return false;
  if (text) {
    SetText(record, row.field.Text(), answer);
    return true;
  }
  const int32_t n = TextToNumber(answer);
  // Both tests come before SetNumber, so a refused answer leaves the record as it was.
  if (n == -1 || !row.field.Takes(n)) return false;
  SetNumber(record, row.field, n);
  return true;
}

}  // namespace

bool RunValueScreen(const ValueScreenLayout& layout, std::span<const ValueRow> rows,
                    std::span<uint8_t> record, const ValueShower& show) {
  platform::Console& con = platform::Con();
  std::string keys;
  for (const ValueRow& row : rows) {
    WriteAt(row.textCol, row.textRow, row.text);
    show(row, record);
    keys += row.key;
  }
  keys = KeysOrEsc(keys + 'Q');
  bool changed = false;
  for (;;) {
    WriteAt(layout.commandCol, layout.commandRow, layout.command);
    if (layout.flushKeys) FlushKeys();
    con.ClrEol();
    const char k = static_cast<char>(GetMenuKey(keys));
    if (LeavesMenu(k)) break;
    // With rows S and B the keys are S, B, Q, ESC, so B is found at 1 and picks rows[1]. Q and ESC
    // would index past the rows, which is why LeavesMenu is tested first.
    const ValueRow& row = rows[keys.find(k)];
    if (ChangeValue(layout, row, record)) {
      show(row, record);
      changed = true;
    }
  }
  return changed;
}

char ReadCommandKey(int col, int row, std::string_view keys) {
  platform::Console& con = platform::Con();
  FlushKeys();
  con.GotoXY(col, row);
  // Also wipes the item name that RunMainMenu wrote here for the previous choice.
  con.ClrEol();
  return static_cast<char>(GetMenuKey(keys));
}

// The cursor is read in the initializers because OpenBox in the body moves it and changes the
// window.
SubScreen::SubScreen(int left, int top, int right, int bottom, std::string_view title)
    : col_(platform::Con().WhereX()), row_(platform::Con().WhereY()) {
  OpenBox(static_cast<uint8_t>(left), static_cast<uint8_t>(top), static_cast<uint8_t>(right),
          static_cast<uint8_t>(bottom), kBackground, title);
}

SubScreen::~SubScreen() {
  Close();
}

void SubScreen::Close() {
  // Without this test the destructor would run CloseBox a second time after an explicit Close, and
  // that resets colours, window and cursor even when no box is open.
  if (!open_) return;
  open_ = false;
  CloseBox(static_cast<uint8_t>(col_), static_cast<uint8_t>(row_));
}

void RunMainMenu(std::span<const std::string_view> lines, int promptCol, int promptRow,
                 std::span<const MainMenuItem> items) {
  platform::Console& con = platform::Con();
  // Narrowing the window limits ClrScr to rows 5 and below; the banner's three lines and its empty
  // line fill rows 1 to 4.
  con.Window(1, 5, platform::kScreenCols, platform::kScreenRows);
  con.ClrScr();
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  con.GotoXY(1, 5);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The line end goes before each line but the first, so none follows the last line, where it
    // could scroll a full screen.
    if (i > 0) con.WriteLn();
    con.Write(lines[i]);
  }
  std::string keys;
  for (const MainMenuItem& item : items) keys += item.key;
  keys = KeysOrEsc(keys + 'Q');
  for (;;) {
    const char k = ReadCommandKey(promptCol, promptRow, keys);
    if (LeavesMenu(k)) {
      con.Write("Quit");
      return;
    }
    for (const MainMenuItem& item : items) {
      if (item.key != k) continue;
      con.Write(item.name);
      // The prompt position counts in the current window, so run must return with the whole-screen
      // window set, as closing a SubScreen does.
      item.run();
      break;
    }
  }
}

}  // namespace toolkit
