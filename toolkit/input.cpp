/*
 * Turns raw key presses into menu choices, edited lines, numbers and confirmed answers, and prints
 * small values. AskField and EnterNumber place a prompt, hand the typing to EditLine and then
 * check what comes back. EditLine builds on ReadPlainKey, as GetMenuKey does. No state is kept
 * here between calls; the cursor and the pending keys belong to the shared console.
 */
#include "toolkit/input.h"

#include "platform/console/console.h"
#include "toolkit/text.h"

namespace toolkit {

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;

bool IsDigit(uint8_t ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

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
    // The pressed key is upper-cased but keys is not, so a lower-case letter in keys can never
    // match.
    const char key = UpCase(static_cast<char>(ReadPlainKey()));
    if (keys.find(key) != std::string_view::npos) return static_cast<uint8_t>(key);
  }
}

void EditLine(std::string& text, uint8_t maxLen, EditMode mode) {
  platform::Console& con = platform::Con();
  // The answer grows in a separate string, so the ESC return below has nothing to undo in text.
  std::string work;
  int count = 0;
  // Keys typed before the prompt appeared must not end up in the answer.
  FlushKeys();
  uint8_t key = 0;
  do {
    key = ReadPlainKey();
    if (mode.upperCase) key = static_cast<uint8_t>(UpCase(static_cast<char>(key)));
    // A key set to 0 is dropped: it fits no branch below and is not Enter, so the loop reads on.
    if (key == '.' && mode.numeric && !mode.allowPoint) key = 0;
    if (mode.pathMode && count == 0 && IsDigit(key)) key = 0;
    if (key == platform::key::kEsc) return;

    if (key == kBackspace) {
      if (count > 0) {
        // In path mode "C" became "C:\" with count 3. Removing all three keeps a drive letter from
        // standing without its ":\"; at count 4 only the last character goes.
        const int remove = (mode.pathMode && count == 3) ? 3 : 1;
        for (int i = 0; i < remove && count > 0; ++i) {
          --count;
          // Steps back, blanks the character and steps back again, as a backspace alone only moves
          // the cursor.
          con.Write("\b \b");
          work.pop_back();
        }
      }
    } else if (!mode.numeric && count < maxLen && key >= 32 && key <= 126) {
      work += static_cast<char>(key);
      con.WriteChar(key);
      ++count;
      if (mode.pathMode && count == 1) {
        con.Write(":\\");
        work += ":\\";
        count += 2;
      }
    } else if ((key == '-' || key == '.' || IsDigit(key)) && count < maxLen) {
      // Only numeric mode gets here: otherwise the branch above has already taken these
      // characters.
      work += static_cast<char>(key);
      con.WriteChar(key);
      ++count;
    }
  } while (key != kEnter);
  text = work;
}

bool AskField(std::string& text, uint8_t maxLen, uint8_t col, uint8_t row, FieldOptions options) {
  platform::Console& con = platform::Con();
  con.GotoXY(col, row);
  con.Write("Enter " + text + ": ");
  con.ClrEol();
  // The label is on the screen by now. Clearing it here makes ESC, which leaves text alone, come
  // out as an empty answer and not as the label.
  text.clear();
  EditLine(text, maxLen, EditMode{.upperCase = options.upperCase, .numeric = options.numeric});
  // Trimming comes before the empty test, so an answer of blanks counts as none.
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
  // Half the free space of 52 columns less half the field: "Age" gives a prompt of 5, so with
  // maxLen 3 the pad is 23 - 1 = 22. The cast keeps the sum signed; a long prompt goes negative
  // and gets no pad.
  const int pad = (52 - static_cast<int>(prompt.size())) / 2 - maxLen / 2;
  if (pad >= 1) con.Write(std::string(pad, ' '));
  con.Write(prompt);
  std::string answer;
  EditLine(answer, maxLen, EditMode{.numeric = true});
  if (answer.empty()) return false;
  // The editor takes "-" in any position, so the answer may not be a number; value is written only
  // once parsing has succeeded.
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
  // Clears what a longer earlier value left behind, as when "On" replaces "Off".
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

// Expects the upper-case form that GetMenuKey returns; a plain "q" does not leave.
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
