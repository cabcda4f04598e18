// The one line editor of the suite: a key loop over a text, steered by a small policy that holds
// what the programs' editors differ in (how far the text may grow, letters upper-cased, which
// characters are taken, what is echoed, what Backspace does, which keys leave, whether the
// cursor moves inside the text). Each program's editor is a policy and the few lines around it.
//
// The editor takes one key at a time (Take), so a door can feed it from its own wait for keys;
// RunLineEditor reads the console's keys until one leaves. What the editor shows goes through a
// LineScreen: the console (ConsoleLine) or a door's two screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace toolkit {

// A key as the editor takes it: a character, or the scan code of an extended key.
struct LineKey {
  bool extended;
  uint8_t code;
};

// How an edit ended; kNone while it goes on.
enum class LineEnd {
  kNone,
  kEnter,
  kEsc,
  kUp,    // with upLeaves
  kDown,  // with downLeaves
  kFull,  // with leaveWhenFull: a printable key left the cursor on the last column
};

enum class Backspace {
  kBlankInside,  // at the end the last character goes; inside, the one before the cursor
                 // becomes a blank (the text does not close up)
  kAlwaysBlank,  // the character before the cursor becomes a blank, at the end too
  kCloseUp,      // the character before the cursor goes and the rest moves left
};

enum class DriveRoot {
  kNone,
  kAdded,  // a character typed into an empty text is followed by ":\" (a drive root)
  kWhole,  // as kAdded, but no digit may come first, and Backspace on the three characters
           // takes all three
};

struct LinePolicy {
  size_t maxLength = 255;  // the most characters the text holds
  // The cursor never stands past maxLength - 1: at the end at most maxLength - 1 characters can
  // be typed, and only inserting inside the text fills the last place.
  bool lastColumnFree = false;
  bool cursorKeys = false;     // Home, End, Left, Right and Del move and edit inside the text, and
                               // the Insert state inserts (else characters go at the end only)
  bool upperCase = false;      // letters a..z are upper-cased as they are typed
  std::string_view only = {};  // the characters taken (empty: every printable one, 32..126)
  bool masked = false;         // each character taken is echoed as "*"
  bool echoPastLimit = false;  // a character refused for the length is echoed all the same
  Backspace backspace = Backspace::kBlankInside;
  DriveRoot driveRoot = DriveRoot::kNone;
  bool upLeaves = false;
  bool downLeaves = false;
  bool leaveWhenFull = false;
};

// Where the editor shows the line. Write is at the cursor (what is typed, and the blanking
// "\b \b"); Show writes part of the text itself back at the cursor; the rest serve editing
// inside the text and do nothing by default.
class LineScreen {
 public:
  virtual ~LineScreen() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void Show(std::string_view text) { Write(text); }
  virtual void Place(size_t /*index*/) {}  // the cursor on the index-th character (from 0)
  virtual void ClearToEnd() {}
  virtual void Bell() {}
  virtual bool InsertOn() const { return false; }
};

// The line on the console, its first character at (col, row) of the current window. With
// glyphs set, the text written back from the line (after an insert or a delete) shows every
// byte as its glyph, so a control byte of a stored text cannot move the cursor.
class ConsoleLine final : public LineScreen {
 public:
  ConsoleLine(int col, int row, bool glyphs = false) : col_(col), row_(row), glyphs_(glyphs) {}
  // The line whose text ends just before the cursor (shown already, length characters).
  static ConsoleLine EndingAtCursor(size_t length);
  void Write(std::string_view text) override;
  void Show(std::string_view text) override;
  void Place(size_t index) override;
  void ClearToEnd() override;
  void Bell() override;
  bool InsertOn() const override;

 private:
  int col_, row_;
  bool glyphs_;
};

class LineEditor {
 public:
  // Edits text, the cursor on character pos (from 0; at the end by default). The text is
  // already shown, the screen's cursor on that character.
  LineEditor(const LinePolicy& policy, LineScreen& screen, std::string text = {},
             size_t pos = std::string::npos);

  // Takes one key: edits and shows it, or says that the edit ends.
  LineEnd Take(LineKey key);

  const std::string& text() const { return text_; }
  // The text; the editor's own copy is overwritten with zeros (a password typed), as Clear does.
  std::string TakeText();
  // Empties the text for a new edit, its bytes overwritten with zeros first.
  void Clear();

 private:
  LineEnd Extended(uint8_t scan);
  void Printable(char c);
  void Erase();
  void Delete();
  void MoveTo(size_t pos);
  void RedrawFrom(size_t from);

  LinePolicy policy_;
  LineScreen& screen_;
  std::string text_;
  size_t pos_;
};

// Reads one key from the console, an extended key whole.
LineKey ReadLineKey();

// Reads the console's keys into the editor until one ends the edit; afterKey (when set) runs
// after every key, the one that ends the edit too. Returns how it ended.
LineEnd RunLineEditor(LineEditor& editor, const std::function<void()>& afterKey = {});

}  // namespace toolkit
