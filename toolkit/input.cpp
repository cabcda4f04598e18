/*
 * Reads keys and short answers for the menu screens. Single keys pass through ReadPlainKey, which
 * GetMenuKey filters by the menu's letters; typed answers go through EditLine, which hands the
 * work to the shared line editor, and AskField and EnterNumber add prompt and checks around it.
 * Callers see a cancelled entry as false.
 */
#include "toolkit/input.h"

#include "platform/console/console.h"
#include "toolkit/lineeditor.h"
#include "toolkit/text.h"

namespace toolkit {

uint8_t ReadPlainKey() {
  platform::Console& con = platform::Con();
  for (;;) {
    const uint8_t key = con.ReadKey();
    if (key != 0) return key;
    con.ReadKey();  // the scan code of an extended key
  }
}

void FlushKeys() {
  platform::Console& con = platform::Con();
  while (con.KeyPressed()) con.ReadKey();
}

uint8_t GetMenuKey(std::string_view keys) {
  for (;;) {
    // The typed key is made upper case but keys is not, so a lower-case letter in keys could never
    // be chosen.
    const char key = UpCase(static_cast<char>(ReadPlainKey()));
    if (keys.find(key) != std::string_view::npos) return static_cast<uint8_t>(key);
  }
}

void EditLine(std::string& text, uint8_t maxLen, EditMode mode) {
  platform::Console& con = platform::Con();
  FlushKeys();
  ConsoleLine line(con.WhereX(), con.WhereY());
  const LinePolicy policy{
      .maxLength = maxLen,
      .upperCase = mode.upperCase,
      .only = !mode.numeric     ? ""
              : mode.allowPoint ? "0123456789-."
                                : "0123456789-",
      .driveRoot = mode.pathMode ? DriveRoot::kWhole : DriveRoot::kNone,
  };
  LineEditor editor(policy, line);
  // Any other ending leaves the caller's text alone, and AskField and EnterNumber build on that.
  if (RunLineEditor(editor) == LineEnd::kEnter) text = editor.text();
}

bool AskField(std::string& text, uint8_t maxLen, uint8_t col, uint8_t row, FieldOptions options) {
  platform::Console& con = platform::Con();
  con.GotoXY(col, row);
  con.Write("Enter " + text + ": ");
  con.ClrEol();
  // The label has been written and must go: EditLine keeps text on ESC, so an uncleared label
  // would be taken for the answer. Cleared, ESC ends in the empty test below.
  text.clear();
  EditLine(text, maxLen, EditMode{.upperCase = options.upperCase, .numeric = options.numeric});
  text = Trim(text);
  if (text.empty()) return false;
  if (options.capitalize) CapitalizeWords(text);
  con.GotoXY(col, row);
  con.Write(text + ", correct? [y/n] ");
  con.ClrEol();
  // Any key answers; an extended key answers no and is taken whole.
  const uint8_t key = con.ReadKey();
  if (key == 0) {
    con.ReadKey();
    return false;
  }
  return UpCase(static_cast<char>(key)) == 'Y';
}

bool EnterNumber(int32_t& value, std::string_view label, uint8_t maxLen, uint8_t row) {
  platform::Console& con = platform::Con();
  con.GotoXY(1, row);
  con.ClrEol();
  const std::string prompt = std::string(label) + ": ";
  // Label "Node" with maxLen 3 makes a 6-character prompt: (52 - 6) / 2 - 3 / 2 = 23 - 1 = 22
  // spaces. A prompt of 60 gives a negative pad, which must not reach the string constructor as a
  // count.
  const int pad = (52 - static_cast<int>(prompt.size())) / 2 - maxLen / 2;
  if (pad >= 1) con.Write(std::string(pad, ' '));
  con.Write(prompt);
  std::string answer;
  EditLine(answer, maxLen, EditMode{.numeric = true});
  // ESC and a bare Enter both end here.
  if (answer.empty()) return false;
  const auto number = ParseNumber(answer);
  if (!number) return false;
  value = *number;
  return true;
}

void ShowFlag(uint8_t value, bool yesNo) {
  platform::Console& con = platform::Con();
  if (yesNo)
    con.Write(value != 0 ? "Yes" : "No");
  else
    con.Write(value != 0 ? "On" : "Off");
  con.ClrEol();
  con.WriteLn();
}

void ShowNumber(int32_t value) {
  platform::Console& con = platform::Con();
  con.Write(IntToText(value));
  con.ClrEol();
  con.WriteLn();
}

std::string KeysOrEsc(std::string_view keys) {
  std::string s(keys);
  s += static_cast<char>(platform::key::kEsc);
  return s;
}

bool LeavesMenu(char key) {
  return key == 'Q' || static_cast<uint8_t>(key) == platform::key::kEsc;
}

void ToggleFlag(uint8_t& value) {
  value = value == 0 ? 1 : 0;
}

void ToggleFlag(bool& value) {
  value = !value;
}

}  // namespace toolkit
