#include "menumaker/editfield.h"

#include "platform/console/console.h"

namespace menumaker {

namespace {

// The text being edited and where it sits on the screen.
class Field {
 public:
  Field(int maxLength, std::string_view initial)
      : max_(static_cast<size_t>(maxLength > 0 ? maxLength : 0)), text_(initial) {
    platform::Console& con = platform::Con();
    col_ = con.WhereX() - static_cast<int>(text_.size());
    if (col_ < 1) col_ = 1;
    row_ = con.WhereY();
    pos_ = text_.size();
  }

  const std::string& text() const { return text_; }

  void Printable(char ch, bool driveColon) {
    platform::Console& con = platform::Con();
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const bool wasEmpty = text_.empty();
    // The cursor position, counted from 1, must stay below the field's length.
    if (pos_ + 1 >= max_) return;
    if (pos_ == text_.size()) {
      text_ += ch;
      ++pos_;
      con.WriteChar(static_cast<uint8_t>(ch));
    } else if (!con.InsertOn()) {
      text_[pos_] = ch;
      ++pos_;
      con.WriteChar(static_cast<uint8_t>(ch));
    } else if (text_.size() < max_) {
      text_.insert(pos_, 1, ch);
      ++pos_;
      RedrawFrom(pos_ - 1);
    } else {
      con.Bell();
      return;
    }
    // A drive letter typed into an empty field becomes a drive root such as C:\.
    if (driveColon && wasEmpty) {
      text_ += ":\\";
      pos_ = text_.size();
      con.Write(":\\");
    }
  }

  void Backspace() {
    if (pos_ == 0) return;
    platform::Console& con = platform::Con();
    --pos_;
    text_.erase(pos_, 1);
    if (pos_ == text_.size()) {
      con.Write("\b \b");
    } else {
      RedrawFrom(pos_);
      // The last column of the old text now stands empty.
      Place(text_.size());
      con.WriteChar(' ');
      Place(pos_);
    }
  }

  void Delete() {
    if (pos_ >= text_.size()) return;
    text_.erase(pos_, 1);
    RedrawFrom(pos_);
    Place(text_.size());
    platform::Con().ClrEol();
    Place(pos_);
  }

  void MoveTo(size_t pos) {
    pos_ = pos > text_.size() ? text_.size() : pos;
    Place(pos_);
  }
  void Left() {
    if (pos_ > 0) MoveTo(pos_ - 1);
  }
  void Right() { MoveTo(pos_ + 1); }
  void End() { MoveTo(text_.size()); }

 private:
  // Writes the text from index from to its end and puts the cursor back at pos_.
  void RedrawFrom(size_t from) {
    Place(from);
    platform::Con().Write(std::string_view(text_).substr(from));
    Place(pos_);
  }
  void Place(size_t index) { platform::Con().GotoXY(col_ + static_cast<int>(index), row_); }

  size_t max_;
  std::string text_;
  size_t pos_ = 0;
  int col_ = 1;
  int row_ = 1;
};

}  // namespace

std::string EditField(int maxLength, std::string_view initialText, bool driveColon) {
  platform::Console& con = platform::Con();
  Field field(maxLength, initialText);
  for (;;) {
    uint8_t k = con.ReadKey();
    if (k == platform::key::kExtended) {
      switch (con.ReadKey()) {
        case platform::key::kDown:
          con.WriteLn();
          return field.text();
        case platform::key::kLeft:
          field.Left();
          break;
        case platform::key::kRight:
          field.Right();
          break;
        case platform::key::kHome:
          field.MoveTo(0);
          break;
        case platform::key::kEnd:
          field.End();
          break;
        case platform::key::kDel:
          field.Delete();
          break;
        default:  // Ins flips the keyboard's Insert state by itself; other keys do nothing
          break;
      }
      continue;
    }
    if (k == platform::key::kEnter) {
      con.WriteLn();
      return field.text();
    }
    if (k == platform::key::kEsc) return kEscText;
    if (k == platform::key::kBackspace) {
      field.Backspace();
    } else if (k >= 32 && k <= 126) {
      field.Printable(static_cast<char>(k), driveColon);
    }
  }
}

bool AskDefaultYes() {
  platform::Console& con = platform::Con();
  uint8_t k = con.ReadKey();
  if (k == platform::key::kExtended) con.ReadKey();
  if (k == 'N' || k == 'n') {
    con.Write("No! ");
    return false;
  }
  con.Write("Yes! ");
  return true;
}

}  // namespace menumaker
