// The line editor core alone, on a screen that keeps what it was told: the policies' parts that
// each program's tests do not reach in every combination (what is kept against what is echoed,
// the three Backspace rules, the drive root, the last column, the keys that leave).
#include "toolkit/lineeditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/console/console.h"

namespace toolkit {
namespace {

// One row of characters and a cursor, as a terminal would show them.
class RowScreen final : public LineScreen {
 public:
  // The cursor starts behind the initial text, so "abc" puts it at index 3.
  explicit RowScreen(std::string shown, bool insert) : shown_(std::move(shown)), insert_(insert) {
    cursor_ = shown_.size();
  }
  void Write(std::string_view text) override {
    for (char c : text) {
      // Backspace only moves the cursor and erases nothing; a character goes from the row only
      // when it is overwritten or cleared.
      if (c == '\b') {
        if (cursor_ > 0) --cursor_;
        continue;
      }
      // A cursor placed beyond the text is reached by filling the gap with blanks.
      if (cursor_ >= shown_.size()) shown_.resize(cursor_ + 1, ' ');
      shown_[cursor_++] = c;
    }
  }
  void Place(size_t index) override { cursor_ = index; }
  // The smaller value is taken so that clearing with the cursor beyond the text does not lengthen
  // the row.
  void ClearToEnd() override { shown_.resize(std::min(cursor_, shown_.size())); }
  void Bell() override { ++bells_; }
  bool InsertOn() const override { return insert_; }

  // Trailing blanks are dropped, as a viewer could not see them. On a blank row the search gives
  // npos, and adding 1 wraps to 0, which yields an empty text.
  std::string shown() const { return shown_.substr(0, shown_.find_last_not_of(' ') + 1); }
  int bells() const { return bells_; }

 private:
  std::string shown_;
  size_t cursor_ = 0;
  bool insert_;
  int bells_ = 0;
};

// Keys written as text: "<" Left, ">" Right, "^" Up, "v" Down, "~" Del; the rest as typed.
LineEnd Type(LineEditor& editor, std::string_view keys) {
  // The five marks cannot be typed as themselves here, so a case must not use a "v" as a letter.
  for (char c : keys) {
    LineKey key{false, static_cast<uint8_t>(c)};
    if (c == '<') key = {true, platform::key::kLeft};
    if (c == '>') key = {true, platform::key::kRight};
    if (c == '^') key = {true, platform::key::kUp};
    if (c == 'v') key = {true, platform::key::kDown};
    if (c == '~') key = {true, platform::key::kDel};
    const LineEnd end = editor.Take(key);
    // The first key that leaves ends the typing; keys after it never reach the editor.
    if (end != LineEnd::kNone) return end;
  }
  return LineEnd::kNone;
}

TEST(LineEditor, PoliciesDecideWhatIsKeptAndShown) {
  // In the first case 1234 is kept, 5 is only echoed and "a" is refused. Backspace then takes one
  // character from both sides, leaving 123 kept and 1234 shown.
  const LinePolicy kDigits{.maxLength = 4, .only = "0123456789", .echoPastLimit = true};
  const LinePolicy kMasked{.maxLength = 3, .masked = true};
  const LinePolicy kPath{.maxLength = 28, .upperCase = true, .driveRoot = DriveRoot::kWhole};
  const LinePolicy kDrive{.maxLength = 28, .driveRoot = DriveRoot::kAdded};
  // With the last column free, typing at the end stops at three of the four characters, while an
  // insertion may use the fourth. In the insert case "<x" makes "abxc", and the following y finds
  // the line full and rings.
  const LinePolicy kInPlace{.maxLength = 4, .lastColumnFree = true, .cursorKeys = true};
  // Each of these copies changes one rule of kInPlace, so a different outcome for the same keys
  // comes from that rule.
  LinePolicy closeUp = kInPlace;
  closeUp.backspace = Backspace::kCloseUp;
  LinePolicy alwaysBlank = kInPlace;
  alwaysBlank.backspace = Backspace::kAlwaysBlank;
  LinePolicy full = kInPlace;
  full.leaveWhenFull = true;
  LinePolicy up = kInPlace;
  up.upLeaves = true;
  // The kept text and the shown row are compared separately because they may differ: "ab " is kept
  // with its blank but shown as "ab".
  const struct {
    const char* what;
    LinePolicy policy;
    std::string initial, keys;
    bool insert;
    std::string text, shown;
    LineEnd end;
    int bells;
  } cases[] = {
      {"digits past the limit are echoed, not kept", kDigits, "", "12345a\b\r", false, "123",
       "1234", LineEnd::kEnter, 0},
      {"masked echo", kMasked, "", "abcd\r", false, "abc", "***", LineEnd::kEnter, 0},
      {"no digit first, backspace takes the drive root whole", kPath, "", "1c\bd\r", false, "D:\\",
       "D:\\", LineEnd::kEnter, 0},
      {"a drive root after any first character", kDrive, "", "1\r", false, "1:\\", "1:\\",
       LineEnd::kEnter, 0},
      {"typing at the end leaves the last column free", kInPlace, "", "abcd\r", false, "abc", "abc",
       LineEnd::kEnter, 0},
      {"inserting fills it, then rings", kInPlace, "abc", "<x<y\r", true, "abxc", "abxc",
       LineEnd::kEnter, 1},
      {"backspace inside leaves a blank", kInPlace, "abc", "<<\b\r", false, " bc", " bc",
       LineEnd::kEnter, 0},
      {"backspace inside closes up", closeUp, "abc", "<<\b\r", false, "bc", "bc", LineEnd::kEnter,
       0},
      {"backspace at the end blanks", alwaysBlank, "abc", "\b\r", false, "ab ", "ab",
       LineEnd::kEnter, 0},
      {"del closes up", kInPlace, "abc", "<<~\r", false, "ac", "ac", LineEnd::kEnter, 0},
      {"a full line leaves", full, "", "abcd", false, "abc", "abc", LineEnd::kFull, 0},
      {"up and down are keys like the others unless they leave", kInPlace, "ab", "^vx\r", false,
       "abx", "abx", LineEnd::kEnter, 0},
      {"up leaves", up, "ab", "^", false, "ab", "ab", LineEnd::kUp, 0},
      {"esc leaves", kInPlace, "ab", "c\x1b", false, "abc", "abc", LineEnd::kEsc, 0},
  };
  for (const auto& c : cases) {
    // Row and editor start from the same text, so their cursor positions agree.
    RowScreen screen(c.initial, c.insert);
    LineEditor editor(c.policy, screen, c.initial);
    EXPECT_EQ(Type(editor, c.keys), c.end) << c.what;
    EXPECT_EQ(editor.text(), c.text) << c.what;
    EXPECT_EQ(screen.shown(), c.shown) << c.what;
    EXPECT_EQ(screen.bells(), c.bells) << c.what;
  }
}

TEST(LineEditor, TakingTheTextLeavesNoCopyBehind) {
  RowScreen screen("", false);
  LineEditor editor({.maxLength = 10, .masked = true}, screen);
  // No key here leaves the editor, so the result is of no interest.
  Type(editor, "secret");
  EXPECT_EQ(editor.TakeText(), "secret");
  EXPECT_EQ(editor.text(), "");
  // The same editor goes on after its text was taken; the result would hold more than "x" if any
  // of the old text had stayed.
  EXPECT_EQ(Type(editor, "x\r"), LineEnd::kEnter);
  EXPECT_EQ(editor.text(), "x");  // a new edit starts from nothing
}

}  // namespace
}  // namespace toolkit
