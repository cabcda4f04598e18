/*
 * Edits one line of text a key at a time, keeping the text, the cursor index and the screen in
 * step. A key enters through Take, which either ends the edit or passes it to a handler that
 * changes the text and then shows the change through the LineScreen. Drawing is relative to the
 * screen's cursor, so that cursor must stand on the character at pos_ between keys.
 */
#include "toolkit/lineeditor.h"

#include <algorithm>
#include <utility>

#include "platform/console/console.h"

namespace toolkit {

// The column is counted back from the cursor: at column 15 with length 5 the line starts at column
// 10. A result left of the window becomes column 1.
ConsoleLine ConsoleLine::EndingAtCursor(size_t length) {
  platform::Console& con = platform::Con();
  const int col = con.WhereX() - static_cast<int>(length);
  return ConsoleLine(col < 1 ? 1 : col, con.WhereY());
}

void ConsoleLine::Write(std::string_view text) {
  platform::Con().Write(text);
}

void ConsoleLine::Show(std::string_view text) {
  if (glyphs_)
    platform::Con().WriteGlyphs(text);
  else
    platform::Con().Write(text);
}

void ConsoleLine::Place(size_t index) {
  platform::Con().GotoXY(col_ + static_cast<int>(index), row_);
}

void ConsoleLine::ClearToEnd() {
  platform::Con().ClrEol();
}

void ConsoleLine::Bell() {
  platform::Con().Bell();
}

bool ConsoleLine::InsertOn() const {
  return platform::Con().InsertOn();
}

// The default npos is cut to the text's length. pos_ can read text_ here because text_ is
// declared, and so initialised, before it. The screen and the characters behind policy.only are
// referenced, not copied, so they must outlive the editor.
LineEditor::LineEditor(const LinePolicy& policy, LineScreen& screen, std::string text, size_t pos)
    : policy_(policy), screen_(screen), text_(std::move(text)), pos_(std::min(pos, text_.size())) {}

std::string LineEditor::TakeText() {
  // Copied, not moved, so that the bytes are still in text_ for Clear to overwrite.
  std::string out = text_;
  Clear();
  return out;
}

void LineEditor::Clear() {
  std::fill(text_.begin(), text_.end(), '\0');
  text_.clear();
  pos_ = 0;
}

LineEnd LineEditor::Take(LineKey key) {
  if (key.extended) return Extended(key.code);
  char c = static_cast<char>(key.code);
  if (policy_.upperCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  switch (key.code) {
    case platform::key::kEsc:
      return LineEnd::kEsc;
    case platform::key::kEnter:
      return LineEnd::kEnter;
    case platform::key::kBackspace:
      Erase();
      return LineEnd::kNone;
    default:
      break;
  }
  if (key.code < 32 || key.code > 126) return LineEnd::kNone;  // other control keys
  Printable(c);
  // With maxLength 8 this holds from pos_ 7 on. It looks only at the cursor, so a character that
  // Printable refused can end the edit too.
  const bool full = pos_ + 1 >= policy_.maxLength;
  return policy_.leaveWhenFull && full ? LineEnd::kFull : LineEnd::kNone;
}

LineEnd LineEditor::Extended(uint8_t scan) {
  // Tested before cursorKeys, so Up and Down can leave even when the cursor may not move.
  if (scan == platform::key::kUp && policy_.upLeaves) return LineEnd::kUp;
  if (scan == platform::key::kDown && policy_.downLeaves) return LineEnd::kDown;
  if (!policy_.cursorKeys) return LineEnd::kNone;
  switch (scan) {
    case platform::key::kHome:
      MoveTo(0);
      break;
    case platform::key::kEnd:
      MoveTo(text_.size());
      break;
    case platform::key::kLeft:
      if (pos_ > 0) MoveTo(pos_ - 1);
      break;
    case platform::key::kRight:
      if (pos_ < text_.size()) MoveTo(pos_ + 1);
      break;
    case platform::key::kDel:
      Delete();
      break;
    default:  // Ins flips the keyboard's Insert state by itself; other keys do nothing
      break;
  }
  return LineEnd::kNone;
}

void LineEditor::Printable(char c) {
  if (!policy_.only.empty() && policy_.only.find(c) == std::string_view::npos) return;
  const bool digit = c >= '0' && c <= '9';
  if (policy_.driveRoot == DriveRoot::kWhole && text_.empty() && digit) return;
  const std::string echo(1, policy_.masked ? '*' : c);
  // The limit is on the cursor, not the length: with maxLength 8 and lastColumnFree, typing stops
  // at pos_ 7.
  if (pos_ + (policy_.lastColumnFree ? 1 : 0) >= policy_.maxLength) {
    if (policy_.echoPastLimit) screen_.Write(echo);
    return;
  }
  const bool wasEmpty = text_.empty();
  if (pos_ == text_.size()) {
    text_ += c;
    ++pos_;
    screen_.Write(echo);
  } else if (!screen_.InsertOn()) {
    text_[pos_] = c;
    ++pos_;
    screen_.Write(echo);
  } else if (text_.size() < policy_.maxLength) {
    text_.insert(pos_, 1, c);
    ++pos_;
    RedrawFrom(pos_ - 1);
  } else {
    screen_.Bell();
    return;
  }
  if (policy_.driveRoot != DriveRoot::kNone && wasEmpty) {
    text_ += ":\\";
    pos_ = text_.size();
    screen_.Write(":\\");
  }
}

void LineEditor::Erase() {
  if (pos_ == 0) return;
  if (policy_.driveRoot == DriveRoot::kWhole && text_.size() == 3 && pos_ == 3) {
    for (; pos_ > 0; --pos_) {
      screen_.Write("\b \b");
      text_.pop_back();
    }
    return;
  }
  const bool atEnd = pos_ == text_.size();
  --pos_;
  switch (policy_.backspace) {
    case Backspace::kBlankInside:
      screen_.Write("\b \b");
      if (atEnd)
        text_.pop_back();
      else
        text_[pos_] = ' ';
      break;
    case Backspace::kAlwaysBlank:
      screen_.Write("\b \b");
      // The text keeps its length, so the next character typed finds the cursor inside the text.
      text_[pos_] = ' ';
      break;
    // With ABCD and pos_ 2, B goes, CD is redrawn from index 1, index 3 is blanked and the cursor
    // returns to 1.
    case Backspace::kCloseUp:
      text_.erase(pos_, 1);
      if (atEnd) {
        screen_.Write("\b \b");
      } else {
        RedrawFrom(pos_);
        // The last column of the old text now stands empty.
        screen_.Place(text_.size());
        screen_.Write(" ");
        screen_.Place(pos_);
      }
      break;
  }
}

void LineEditor::Delete() {
  if (pos_ >= text_.size()) return;
  text_.erase(pos_, 1);
  screen_.Show(std::string_view(text_).substr(pos_));
  screen_.ClearToEnd();
  screen_.Place(pos_);
}

void LineEditor::MoveTo(size_t pos) {
  pos_ = std::min(pos, text_.size());
  screen_.Place(pos_);
}

// pos_ must already hold its new value, since the cursor ends there.
void LineEditor::RedrawFrom(size_t from) {
  screen_.Place(from);
  screen_.Show(std::string_view(text_).substr(from));
  screen_.Place(pos_);
}

LineKey ReadLineKey() {
  platform::Console& con = platform::Con();
  const uint8_t k = con.ReadKey();
  // An extended key arrives as two reads; left unread, its scan code would be taken as a
  // character.
  if (k == platform::key::kExtended) return {true, con.ReadKey()};
  return {false, k};
}

LineEnd RunLineEditor(LineEditor& editor, const std::function<void()>& afterKey) {
  for (;;) {
    const LineEnd end = editor.Take(ReadLineKey());
    if (afterKey) afterKey();
    if (end != LineEnd::kNone) return end;
  }
}

}  // namespace toolkit
