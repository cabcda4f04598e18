/*
 * Runs the toolkit's line editor with the menu maker's fixed policy, and reads single-key answers
 * where everything but N means yes.
 */
#include "menumaker/editfield.h"

#include "platform/console/console.h"
#include "toolkit/lineeditor.h"

namespace menumaker {

std::string EditField(int maxLength, std::string_view initialText, bool driveColon) {
  toolkit::ConsoleLine line = toolkit::ConsoleLine::EndingAtCursor(initialText.size());
  // A negative maxLength becomes 0 here, since the cast alone would wrap it to a huge size_t.
  const toolkit::LinePolicy policy{
      .maxLength = static_cast<size_t>(maxLength > 0 ? maxLength : 0),
      .lastColumnFree = true,
      .cursorKeys = true,
      .upperCase = true,
      .backspace = toolkit::Backspace::kCloseUp,
      .driveRoot = driveColon ? toolkit::DriveRoot::kAdded : toolkit::DriveRoot::kNone,
      .downLeaves = true,
  };
  toolkit::LineEditor editor(policy, line, std::string(initialText));
  if (toolkit::RunLineEditor(editor) == toolkit::LineEnd::kEsc) return kEscText;
  platform::Con().WriteLn();
  return editor.text();
}

bool AskDefaultYes() {
  platform::Console& con = platform::Con();
  uint8_t k = con.ReadKey();
  // Takes the second code of an extended key, which would otherwise answer the next ReadKey; k
  // stays kExtended, so the answer is yes.
  if (k == platform::key::kExtended) con.ReadKey();
  if (k == 'N' || k == 'n') {
    con.Write("No! ");
    return false;
  }
  con.Write("Yes! ");
  return true;
}

}  // namespace menumaker
