// Keyboard and prompt routines: menu keys, the one-line editor, the confirming field prompt, the
// number prompt and the small value displays of the menu screens.
//
// Extended keys (function and cursor keys, which arrive as 0 followed by a scan code) are taken
// whole by every routine here: an arrow key pressed at a prompt or a menu never has its scan code
// taken as a letter. Menus and the line editor ignore them; the y/n question takes one as "no".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// Reads one key, skipping extended keys whole.
uint8_t ReadPlainKey();

// Reads and drops every key already typed.
void FlushKeys();

// Reads keys until one whose upper-case form is among keys; returns that upper-case form.
// Menus pass their command letters followed by ESC (27). Nothing is echoed.
uint8_t GetMenuKey(std::string_view keys);

// How EditLine takes characters.
struct EditMode {
  bool upperCase = false;   // letters are made upper case
  bool numeric = false;     // only digits, "-" (anywhere) and, with allowPoint, "."
  bool allowPoint = false;  // with numeric: "." is taken
  bool pathMode = false;    // a DOS path: no digit first; the first character gets ":\" added,
                            // and a backspace right after that removes all three
};

// The one-line editor (a policy of toolkit/lineeditor.h). Starts from an empty answer, echoes at
// the cursor, and appends or removes characters at the end only (backspace). Enter stores the
// answer in text; ESC returns at once and leaves text exactly as it was. At most maxLen characters
// are taken (in path mode the automatic ":\" may take the answer up to two past a maxLen of 1 or
// 2).
void EditLine(std::string& text, uint8_t maxLen, EditMode mode);

// Asks for a field at (col, row): "Enter " + label + ": ", then the answer, then
// answer + ", correct? [y/n] ". On entry text holds the label; on return the trimmed answer
// (capitalized word by word when asked). True only when the answer is not empty and the key
// pressed at the question was "y" or "Y".
struct FieldOptions {
  bool upperCase = false;   // letters are made upper case as they are typed
  bool numeric = false;     // only digits and "-"
  bool capitalize = false;  // the answer is capitalized word by word
};
bool AskField(std::string& text, uint8_t maxLen, uint8_t col, uint8_t row, FieldOptions options);

// Asks for a number on its own row: label + ": " roughly centred for a field of maxLen. True and
// value set when a decimal number was entered; otherwise value is not touched.
bool EnterNumber(int32_t& value, std::string_view label, uint8_t maxLen, uint8_t row);

// The keys a menu offers, ESC added: ESC leaves every menu.
std::string KeysOrEsc(std::string_view keys);
// True for the keys that leave a menu screen: Q and ESC.
bool LeavesMenu(char key);

// Writes "Yes"/"No" (yesNo set) or "On"/"Off" for a non-zero/zero value, clears the rest of the
// line and ends it.
void ShowFlag(uint8_t value, bool yesNo);
// Writes the number in decimal, clears the rest of the line and ends it.
void ShowNumber(int32_t value);
// 0 becomes 1, anything else 0.
void ToggleFlag(uint8_t& value);
void ToggleFlag(bool& value);

}  // namespace toolkit
