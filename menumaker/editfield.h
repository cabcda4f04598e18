// The menu maker's one-line entry field and its yes/no question.
#pragma once

#include <string>
#include <string_view>

namespace menumaker {

// The string EditField returns when ESC was pressed.
inline const std::string kEscText = "\x1b";

// A one-line entry field at the cursor. initialText is already on the screen, ending just
// before the cursor. Letters are upper-cased; at the end of the text at most maxLength - 1
// characters can be typed; inside the text a character replaces the one under the cursor, or
// with Insert on is inserted while the text is shorter than maxLength (else a bell). Home, End,
// Left, Right, Del and Backspace edit as usual. With driveColon set, a drive letter typed into
// an empty field is followed by ":\". Enter or Down ends the field (with a line end) and returns
// the text; ESC returns kEscText.
std::string EditField(int maxLength, std::string_view initialText, bool driveColon);

// Reads one key: "N" or "n" writes "No! " and answers false, any other key "Yes! " and true.
bool AskDefaultYes();

}  // namespace menumaker
