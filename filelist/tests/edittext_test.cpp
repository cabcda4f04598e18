// The program's line editor: typing at the end stops one short of maxLen, inserting inside can
// reach it, Backspace inside leaves a blank, ESC gives back the initial text, automatic return.
#include <gtest/gtest.h>

#include <functional>

#include "listertest.h"
#include "testsupport/hookclock.h"

namespace filelist {
namespace {

// These arrays have no closing NUL and begin with 0, so the tests build strings with an explicit
// length of 2; without it the string would end at the first byte.
constexpr char kLeft[] = {0, 75};
constexpr char kHome[] = {0, 71};
constexpr char kDel[] = {0, 83};

class EditTextTest : public ListerTest {
 public:
  struct Result {
    std::string text;
    bool aborted;
    int bells;
  };
  Result Edit(uint8_t maxLen, const std::string& initial, const std::string& keys,
              bool insert = false, bool autoReturn = false) {
    backend_->Type(keys);
    console_.SetInsert(insert);
    ListerState st;
    const int bellsBefore = Bells();
    TypedText out;
    platform::RunProgram([&] { out = EditText(st, maxLen, initial, autoReturn); });
    return {out.text, out.escaped, Bells() - bellsBefore};
  }
};

// In the beep case "12345" and Left put pos at 5, and x makes "1234x5". After another Left, y
// finds the length already at 6, so it rings the bell and changes nothing.
TEST_F(EditTextTest, EditsInPlace) {
  const struct {
    const char* what;
    uint8_t maxLen;
    std::string initial, keys;
    bool insert;
    std::string want;
    int bells;
  } cases[] = {
      {"typing at the end stops at maxLen - 1", 6, "", "1234567\r", false, "12345", 0},
      {"insert inside reaches maxLen", 6, "", "12345" + std::string(kLeft, 2) + "x\r", true,
       "1234x5", 0},
      {"an insert past maxLen beeps", 6, "",
       "12345" + std::string(kLeft, 2) + "x" + std::string(kLeft, 2) + "y\r", true, "1234x5", 1},
      {"overwrite inside", 6, "abc", std::string(kLeft, 2) + "X\r", false, "abX", 0},
      {"backspace at the end removes", 10, "ABC", "\b\r", false, "AB", 0},
      {"backspace inside leaves a blank", 10, "ABC", std::string(kLeft, 2) + "\b\r", false, "A C",
       0},
      {"backspace at the start does nothing", 10, "AB", std::string(kHome, 2) + "\b\r", false, "AB",
       0},
      {"home then replace the first", 10, "hello", std::string(kHome, 2) + "J\r", false, "Jello",
       0},
      {"home then insert at the first", 10, "hello", std::string(kHome, 2) + "J\r", true, "Jhello",
       0},
      {"del removes under the cursor", 10, "abc",
       std::string(kHome, 2) + std::string(kDel, 2) + "\r", false, "bc", 0},
      {"other extended keys and control keys are ignored", 10, "",
       "a\x01" + std::string(kDel, 2) + std::string{0, 59} + "b\r", false, "ab", 0},
  };
  for (const auto& c : cases) {
    const Result r = Edit(c.maxLen, c.initial, c.keys, c.insert);
    EXPECT_EQ(r.text, c.want) << c.what;
    EXPECT_EQ(r.bells, c.bells) << c.what;
    EXPECT_FALSE(r.aborted) << c.what;
  }
}

TEST_F(EditTextTest, EscGivesBackTheInitialTextAndRequestsTheAbort) {
  // At the ESC the edited text is "startxyz", within the limit of 10, so getting "start" back
  // shows that accepted edits are dropped.
  const Result r = Edit(10, "start", "xyz\x1B");
  EXPECT_EQ(r.text, "start");
  EXPECT_TRUE(r.aborted);
}

TEST_F(EditTextTest, InsertKeyTogglesTheStateTheStatusLineShows) {
  // Edit starts with insert off, so the Insert key (0, 82) switches it on. Had it stayed off, X
  // would have replaced the a and given "Xb".
  const Result r = Edit(10, "ab", std::string(kHome, 2) + std::string{0, 82} + "X\r");
  EXPECT_EQ(r.text, "Xab");
  EXPECT_EQ(platform::RowUtf8(console_, 25).substr(0, 14), "Insert Active!");
}

TEST_F(EditTextTest, AutomaticReturnAtMaxLen) {
  // The third character moves pos to 4, which equals maxLen, so the edit ends without an Enter.
  const Result r = Edit(4, "", "abcdef", false, true);
  EXPECT_EQ(r.text, "abc");
  EXPECT_TRUE(console_.KeyPressed());  // "def" was not taken
}

// With automatic return the caller moves to the next line itself, also after an Enter; without
// it Enter ends the line.
TEST_F(EditTextTest, EnterEndsTheLineOnlyWithoutAutomaticReturn) {
  for (const bool autoReturn : {false, true}) {
    // From column 5, "ab" leaves the cursor in column 7 of row 12. Without automatic return, Enter
    // then moves it to column 1 of row 13.
    console_.GotoXY(5, 12);
    const Result r = Edit(10, "", "ab\r", false, autoReturn);
    EXPECT_EQ(r.text, "ab");
    EXPECT_EQ(console_.WhereY(), autoReturn ? 12 : 13) << autoReturn;
    EXPECT_EQ(console_.WhereX(), autoReturn ? 7 : 1) << autoReturn;
  }
}

// Insert shows on the status line as soon as it is pressed, at the one-key prompts as in the
// line editor: the row is read while the prompt waits for the key after it.
TEST_F(EditTextTest, InsertShowsOnTheStatusLineBeforeTheNextKey) {
  const struct {
    const char* what;
    std::function<void(ListerState&)> prompt;
    std::string next;
  } cases[] = {
      {"one-key prompt", [](ListerState& st) { PromptKey(st, "NY"); }, "Y"},
      {"line editor", [](ListerState& st) { EditText(st, 10, "", false); }, "\r"},
  };
  testsupport::HookClock hooked(clock_);
  platform::SetClock(&hooked);
  for (const auto& c : cases) {
    console_.SetInsert(false);
    console_.ClrScr();
    std::string whileWaiting;
    hooked.hook = [&](int64_t) { whileWaiting = platform::RowUtf8(console_, 25); };
    backend_->Extended(82);
    backend_->TypeAfter(1000, c.next);
    ListerState st;
    platform::RunProgram([&] { c.prompt(st); });
    EXPECT_EQ(whileWaiting.substr(0, 14), "Insert Active!") << c.what;
  }
  platform::SetClock(&clock_);
}

}  // namespace
}  // namespace filelist
