/*
 * Feeds scripted keys to the toolkit's line editor, field prompts, number entry and menu keys,
 * then checks the value returned, the text left on the screen and the keys left unread. A case
 * places the cursor or old text, scripts its keys, and calls the routine through Run. Routines
 * that flush type-ahead get their keys kLater milliseconds after the start; GetMenuKey takes keys
 * that are already waiting. The cases of one loop share a session, so each clears or overwrites
 * what the one before left.
 */
#include "toolkit/input.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/runtime.h"

namespace {

using toolkit::EditMode;

// Keys typed this long after the routine starts, so that its flush of type-ahead keeps them.
constexpr int64_t kLater = 10;

// GoogleTest builds a new fixture, and with it a new session, for each test. The ASSERT in Run
// leaves only Run itself: the calling test goes on and checks its values even after a failed
// program run.
class InputTest : public ::testing::Test {
 protected:
  platform::Console& con() { return session_.console(); }
  platform::HeadlessBackend& keys() { return session_.keys(); }
  // Runs body as a program run, so that a routine that read past the script ends cleanly.
  void Run(const std::function<void()>& body) { ASSERT_EQ(platform::RunProgram(body), 0); }
  std::string Row(int row) { return platform::RowUtf8(con(), row); }

  platform::HeadlessSession session_;
};

// ---- EditLine -------------------------------------------------------------------------------

struct EditCase {
  const char* name;
  // A std::string, because extended keys contain a zero byte that would end a C string.
  std::string keys;
  uint8_t maxLen;
  EditMode mode;
  const char* result;  // text afterwards (it starts as "old")
  const char* echo;    // row 3 from column 5 on, as left on the screen
};

// Objects at namespace scope are initialised from top to bottom, so these modes must stay above
// the table that copies them.
const EditMode kText{};
const EditMode kUpper{.upperCase = true};
const EditMode kNumber{.numeric = true};
const EditMode kPoint{.numeric = true, .allowPoint = true};
const EditMode kPath{.upperCase = true, .pathMode = true};

// In path mode the first letter brings ":\" with it, so one key adds three characters and can
// exceed maxLen: with a limit of 1, "c" gives "C:\" and "d" is refused. Backspace mirrors this:
// "cbbs" is "C:\BBS", three backspaces leave "C:\", and the fourth removes all three characters.
// Literals with a zero byte need their explicit length, here 7 or 4. One literal is split after
// \x82 because the following b would be read as another hex digit.
const EditCase kEditCases[] = {
    {"plain", "abc\r", 20, kText, "abc", "abc"},
    {"esc first keeps the text", "\x1b", 20, kText, "old", ""},
    {"esc later keeps the text", "abc\x1b", 20, kText, "old", "abc"},
    {"backspace on empty does nothing", "\b\bab\r", 20, kText, "ab", "ab"},
    {"backspace removes the last", "ab\bc\r", 20, kText, "ac", "ac"},
    {"empty answer", "\r", 20, kText, "", ""},
    {"stops at maxLen", "abcdef\r", 3, kText, "abc", "abc"},
    {"upper case", "aBc1\r", 20, kUpper, "ABC1", "ABC1"},
    {"control and high bytes ignored",
     "a\x01\t\x82"
     "b\r",
     20, kText, "ab", "ab"},
    {"extended keys skipped", std::string("a\0S\0Kb\r", 7), 20, kText, "ab", "ab"},
    {"path: drive letter gets colon backslash", "c\r", 28, kPath, "C:\\", "C:\\"},
    {"path: digit first ignored", "1c\r", 28, kPath, "C:\\", "C:\\"},
    {"path: digit later taken", "c1\r", 28, kPath, "C:\\1", "C:\\1"},
    {"path: backspace after drive removes three", "c\bd\r", 28, kPath, "D:\\", "D:\\"},
    {"path: backspaces one by one down to the drive", "cbbs\b\b\b\r", 28, kPath, "C:\\", "C:\\"},
    {"path: then the drive goes whole", "cbbs\b\b\b\b\r", 28, kPath, "", ""},
    {"path: extended key before the drive", std::string("\0Sc\r", 4), 28, kPath, "C:\\", "C:\\"},
    {"path: may pass a tiny maxLen by two", "cd\r", 1, kPath, "C:\\", "C:\\"},
    {"numeric: minus anywhere", "1-2\r", 10, kNumber, "1-2", "1-2"},
    {"numeric: letters and point dropped", "a1.5x\r", 10, kNumber, "15", "15"},
    {"numeric: point allowed", "-1.5\r", 10, kPoint, "-1.5", "-1.5"},
    {"numeric: stops at maxLen", "123456\r", 4, kNumber, "1234", "1234"},
};

TEST_F(InputTest, EditLine) {
  for (const auto& c : kEditCases) {
    SCOPED_TRACE(c.name);
    con().ClrScr();
    con().GotoXY(5, 3);
    keys().Type("zz");  // type-ahead, dropped by the editor
    keys().TypeAfter(kLater, c.keys);
    // The old text is not shown or edited; it is what Esc falls back to. Enter on an empty line
    // therefore gives "", not "old".
    std::string text = "old";
    Run([&] { toolkit::EditLine(text, c.maxLen, c.mode); });
    EXPECT_EQ(text, c.result);
    const std::string echo = c.echo;
    // The four spaces are columns 1 to 4. Trailing blanks are not part of the row text, so an
    // empty echo leaves an empty row.
    EXPECT_EQ(Row(3), echo.empty() ? "" : std::string(4, ' ') + echo);
    // The whole script must be used up, including the second byte of each extended key.
    EXPECT_FALSE(keys().Pending());
  }
}

TEST_F(InputTest, EditLineFlagForm) {
  keys().TypeAfter(kLater, "c\\bbs\r");
  std::string text;
  Run([&] { toolkit::EditLine(text, 28, toolkit::EditMode{.upperCase = true, .pathMode = true}); });
  // The drive letter has already supplied one backslash, and the typed one is kept as well, so the
  // path holds two.
  EXPECT_EQ(text, "C:\\\\BBS");
}

// ---- AskField -------------------------------------------------------------------------------

TEST_F(InputTest, AskFieldEscapeGivesFalseAndEmptyAnswer) {
  con().GotoXY(1, 4);
  con().Write("leftover text on the row");
  keys().TypeAfter(kLater, "\x1b");
  // text carries the field's name in and the answer out, so after Esc it is empty instead of still
  // reading "Name".
  std::string text = "Name";
  bool ok = true;
  Run([&] { ok = toolkit::AskField(text, 30, 3, 4, {.capitalize = true}); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Row(4), "leEnter Name:");  // the prompt clears the row from where it starts
}

TEST_F(InputTest, AskFieldConfirmsOnlyWithY) {
  struct Case {
    std::string confirm;
    bool ok;
  };
  // An extended key, a zero byte plus a code, counts as one key and means no, like anything other
  // than y or Y.
  const Case cases[] = {{"y", true},  {"Y", true},   {"n", false},
                        {"x", false}, {"\r", false}, {std::string("\0\x15", 2), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.confirm));
    con().ClrScr();
    // The answer is trimmed at both ends and each word gets a capital, with the apostrophe also
    // starting a new one: "o'brien" becomes "O'Brien". The closing Z shows how many keys the
    // question takes.
    keys().TypeAfter(kLater, "  mARY o'brien  \r" + c.confirm + "Z");
    std::string text = "Your Name";
    // Starts as the opposite of what is expected, so a result that is never assigned fails.
    bool ok = !c.ok;
    Run([&] { ok = toolkit::AskField(text, 30, 1, 2, {.capitalize = true}); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, "Mary O'Brien");  // kept either way
    EXPECT_EQ(Row(2), "Mary O'Brien, correct? [y/n]");
    // One key answered (an extended key whole); the next is still waiting.
    uint8_t next = 0;
    Run([&] { next = con().ReadKey(); });
    EXPECT_EQ(next, 'Z');
  }
}

TEST_F(InputTest, AskFieldOptions) {
  struct Case {
    std::string keys;
    bool upper, numeric, capitalize;
    bool ok;
    const char* text;
  };
  // In the first case the "y" is left unread, since no question is asked. The flush at the start
  // of the next AskField has to drop it, or "ABC DEF" would begin with a Y.
  const Case cases[] = {
      {"   \ry", false, false, false, false, ""},           // only spaces: no answer, no question
      {"abc def\ry", true, false, false, true, "ABC DEF"},  // upper case
      {"mARY\ry", false, false, false, true, "mARY"},       // no capitalizing unless asked
      {"12a-3\ry", false, true, false, true, "12-3"},       // numeric
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    keys().TypeAfter(kLater, c.keys);
    std::string text = "Field";
    bool ok = !c.ok;
    // The options are filled by position and all are bool, so a change in their order would
    // compile and silently swap them.
    Run([&] { ok = toolkit::AskField(text, 30, 1, 1, {c.upper, c.numeric, c.capitalize}); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, c.text);
  }
}

// ---- EnterNumber ----------------------------------------------------------------------------

TEST_F(InputTest, EnterNumber) {
  struct Case {
    const char* keys;
    const char* label;
    uint8_t maxLen;
    bool ok;
    // 77 is no case's answer, so it shows that a refused entry leaves the caller's value alone.
    int32_t value;    // afterwards; starts as 77
    const char* row;  // row 6 as left on the screen
  };
  // Centring reserves room for the longest answer: "Baud" starts further right with maxLen 3 than
  // with 6. The editor accepts "1-2", but it is not a number and is refused afterwards. "1.5"
  // loses its point while being typed and becomes 15. 99999999999 exceeds the 32-bit maximum of
  // 2147483647 and is refused rather than wrapped.
  const Case cases[] = {
      {"2400\r", "Baud", 6, true, 2400, "                    Baud: 2400"},
      {"-1\r", "Baud", 6, true, -1, "                    Baud: -1"},
      {"1-2\r", "Baud", 6, false, 77, "                    Baud: 1-2"},
      {"\r", "Baud", 6, false, 77, "                    Baud:"},
      {"12\x1b", "Baud", 6, false, 77, "                    Baud: 12"},
      {"1.5\r", "Baud", 6, true, 15, "                    Baud: 15"},
      {"1234567\r", "Baud", 3, true, 123, "                      Baud: 123"},
      {"9\r", "A label so long that there is no room to centre it", 4, true, 9,
       "A label so long that there is no room to centre it: 9"},
      {"99999999999\r", "Big", 11, false, 77, "                  Big: 99999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    con().GotoXY(1, 6);
    con().Write("old contents of the row");
    keys().TypeAfter(kLater, c.keys);
    int32_t value = 77;
    bool ok = !c.ok;
    Run([&] { ok = toolkit::EnterNumber(value, c.label, c.maxLen, 6); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Row(6), c.row);
  }
}

// ---- Menu keys ------------------------------------------------------------------------------

TEST_F(InputTest, GetMenuKey) {
  struct Case {
    std::string keys;
    const char* offered;
    uint8_t result;
    bool leftOver;  // a key is still waiting afterwards
  };
  // Letters match in either case, and Esc counts because it is in the offered list. Keys not
  // offered are dropped up to the first match, and nothing behind that is read: "zQa" gives Q and
  // leaves the a waiting.
  const Case cases[] = {
      {"xa", "ABQ\x1b", 'A', false},
      {"b", "ABQ\x1b", 'B', false},
      {"\x1b", "ABQ\x1b", 27, false},
      {"zQa", "ABQ\x1b", 'Q', true},
      {std::string("\0H\0Pq", 5), "HPQ\x1b", 'Q', false},  // arrow keys are not H and P
      {"1x2", "12", '1', true},
  };
  const auto before = platform::ScreenUtf8(con());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    keys().Type(c.keys);
    uint8_t key = 0;
    Run([&] {
      key = toolkit::GetMenuKey(c.offered);
      EXPECT_EQ(con().KeyPressed(), c.leftOver);
      // Removes the leftover keys, which would otherwise answer the next case.
      toolkit::FlushKeys();
    });
    EXPECT_EQ(key, c.result);
  }
  EXPECT_EQ(platform::ScreenUtf8(con()), before);  // nothing echoed
}

TEST_F(InputTest, FlushKeysDropsOnlyWhatIsWaiting) {
  // The ';' is the second half of an extended key; a flush that stopped between the halves would
  // leave it behind as a typed character.
  keys().Type(std::string("ab\0;c", 5));
  keys().TypeAfter(kLater, "d");
  uint8_t next = 0;
  Run([&] {
    toolkit::FlushKeys();
    EXPECT_FALSE(con().KeyPressed());
    next = con().ReadKey();
  });
  EXPECT_EQ(next, 'd');
}

// ---- Value displays -------------------------------------------------------------------------

TEST_F(InputTest, ShowFlagAndShowNumber) {
  struct Case {
    std::function<void()> show;
    const char* text;
  };
  // The second argument chooses between Yes/No and On/Off. Any nonzero flag counts as set, so 5
  // shows "On".
  const Case cases[] = {
      {[] { toolkit::ShowFlag(1, true); }, "Yes"},
      {[] { toolkit::ShowFlag(0, true); }, "No"},
      {[] { toolkit::ShowFlag(5, false); }, "On"},
      {[] { toolkit::ShowFlag(0, false); }, "Off"},
      {[] { toolkit::ShowNumber(-42); }, "-42"},
      {[] { toolkit::ShowNumber(2147483647); }, "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    con().GotoXY(1, 8);
    // Fills the row past the value, so the check also proves that the display clears to the end of
    // the row. Columns 1 to 9 must survive.
    con().Write("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    con().GotoXY(10, 8);
    c.show();
    EXPECT_EQ(Row(8), std::string("xxxxxxxxx") + c.text);
    EXPECT_EQ(con().WhereX(), 1);
    EXPECT_EQ(con().WhereY(), 9);
  }
}

TEST(Toggle, FlagBecomesItsNegation) {
  // Any nonzero byte becomes 0, so toggling twice restores only 0 and 1: 2 goes to 0 and then to
  // 1.
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 1}, {1, 0}, {2, 0}, {255, 0}};
  for (auto [in, out] : cases) {
    uint8_t v = in;
    toolkit::ToggleFlag(v);
    EXPECT_EQ(v, out) << int(in);
  }
  bool b = false;
  toolkit::ToggleFlag(b);
  EXPECT_TRUE(b);
  toolkit::ToggleFlag(b);
  EXPECT_FALSE(b);
}

}  // namespace
