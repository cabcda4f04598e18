/*
 * Drives the line editor and the yes/no question with scripted keystrokes on a headless console,
 * then compares the returned value with what is left on the screen. The keys are queued before the
 * program starts, so each script has to hold a key that ends the input. The editing rules live in
 * one table that a single parameterized test body runs row by row; the yes/no answers loop over a
 * smaller table.
 */
#include "menumaker/editfield.h"

#include <gtest/gtest.h>

#include "platform/console/headless.h"
#include "platform/runtime.h"

namespace menumaker {
namespace {

using namespace platform::key;
using namespace std::string_literals;

// An extended key as ReadKey delivers it: 0, then the scan code.
std::string Ext(uint8_t scan) {
  // The braces build the string from a list of characters, which keeps the leading 0; built from a
  // C string it would end there and be empty.
  return std::string{'\0', static_cast<char>(scan)};
}

struct Case {
  const char* name;
  // Typing at the end stops one short of this: with 4, "abcde" gives "ABC". Inserting can fill the
  // last place, as "123" becoming "9123" shows.
  int maxLength;
  std::string initial;
  bool driveColon;
  std::string keys;
  std::string result;
  std::string shown;  // the row from the field's first column, trailing spaces dropped
  int bells = 0;
};

class EditFieldCases : public ::testing::TestWithParam<Case> {};

TEST_P(EditFieldCases, ResultAndScreen) {
  const Case& c = GetParam();
  platform::HeadlessSession s;
  s.keys().Type(c.keys);
  std::string result;
  platform::RunProgram([&] {
    platform::Con().GotoXY(1, 5);
    // The prompt is 8 characters wide, so the field starts in column 9, and the cursor is left
    // just after the initial text.
    platform::Con().Write("Prompt: " + c.initial);
    result = EditField(c.maxLength, c.initial, c.driveColon);
  });
  EXPECT_EQ(result, c.result);
  std::string row = platform::RowUtf8(s.console(), 5);
  // substr throws when the start lies past the end, hence the clamp for a row shorter than the
  // prompt.
  EXPECT_EQ(row.substr(std::min<size_t>(8, row.size())), c.shown);
  EXPECT_EQ(s.keys().bells(), c.bells);
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string kEnter = "\r";

// Overwriting is the default and Ins switches to inserting. "\xE1" and "a" are separate literals
// because a hex escape would swallow the a as another digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditFieldCases,
    ::testing::Values(
        Case{"TypedUpperCased", 4, "", false, "a1z" + kEnter, "A1Z", "A1Z"},
        Case{"EndStopsBelowMaxLength", 4, "", false, "abcde" + kEnter, "ABC", "ABC"},
        Case{"DownEndsLikeEnter", 4, "", false, "7"s + Ext(kDown), "7", "7"},
        Case{"EscReturnsEscText", 4, "", false, "12\x1b", "\x1b", "12"},
        Case{"BackspaceAtEnd", 4, "", false, "12\b3" + kEnter, "13", "13"},
        Case{"BackspaceAtStartDoesNothing", 4, "", false, "\b\b5" + kEnter, "5", "5"},
        Case{"BackspaceInsideRemovesOneCharacter", 28, "ABCD", false,
             Ext(kLeft) + Ext(kLeft) + "\b" + kEnter, "ACD", "ACD"},
        Case{"OverwriteInside", 28, "C:\\BBS\\", true, Ext(kHome) + "d" + kEnter, "D:\\BBS\\",
             "D:\\BBS\\"},
        Case{"InsertInside", 4, "12", false, Ext(kHome) + Ext(kIns) + "9" + kEnter, "912", "912"},
        Case{"InsertFillsToMaxLength", 4, "123", false, Ext(kHome) + Ext(kIns) + "9" + kEnter,
             "9123", "9123"},
        Case{"InsertIntoFullFieldRings", 4, "1234", false, Ext(kHome) + Ext(kIns) + "9" + kEnter,
             "1234", "1234", 1},
        Case{"NoTypingAtLastPosition", 4, "1234", false,
             Ext(kHome) + Ext(kEnd) + Ext(kLeft) + "9" + kEnter, "1234", "1234"},
        Case{"DelRemovesUnderCursor", 28, "ABCD", false,
             Ext(kHome) + Ext(kRight) + Ext(kDel) + kEnter, "ACD", "ACD"},
        Case{"DelAtEndDoesNothing", 28, "AB", false, Ext(kDel) + kEnter, "AB", "AB"},
        Case{"LeftStopsAtFirst", 28, "AB", false,
             Ext(kLeft) + Ext(kLeft) + Ext(kLeft) + "x" + kEnter, "XB", "XB"},
        Case{"RightStopsAtEnd", 28, "AB", false,
             Ext(kHome) + Ext(kRight) + Ext(kRight) + Ext(kRight) + "c" + kEnter, "ABC", "ABC"},
        Case{"EndAfterHome", 28, "AB", false, Ext(kHome) + Ext(kEnd) + "c" + kEnter, "ABC", "ABC"},
        Case{"OtherKeysIgnored", 28, "", false,
             Ext(kF1) + Ext(kUp) + Ext(kPgUp) + Ext(kPgDn) + "\t\x01\xE1" + "a" + kEnter, "A", "A"},
        Case{"DriveLetterGetsColonBackslash", 28, "", true, "cbbs" + kEnter, "C:\\BBS", "C:\\BBS"},
        Case{"DriveStepOnlyInEmptyField", 28, "X", true, Ext(kHome) + "d" + kEnter, "D", "D"},
        Case{"DriveStepAfterErasing", 28, "C:\\", true, "\b\b\bd" + kEnter, "D:\\", "D:\\"},
        Case{"NoDriveStepWithoutFlag", 28, "", false, "c" + kEnter, "C", "C"}));

TEST(AskDefaultYes, Answers) {
  struct Case {
    std::string key;
    bool yes;
    const char* shown;
  };
  const Case cases[] = {{"N", false, "No!"},     {"n", false, "No!"},    {"Y", true, "Yes!"},
                        {"\r", true, "Yes!"},    {"\x1b", true, "Yes!"}, {"x", true, "Yes!"},
                        {Ext(kF1), true, "Yes!"}};
  for (const Case& c : cases) {
    platform::HeadlessSession s;
    // The extra n shows that the first key decides: if x were ignored, the n would turn the
    // expected Yes into No.
    s.keys().Type(c.key + "n");
    bool yes = false;
    platform::RunProgram([&] { yes = AskDefaultYes(); });
    EXPECT_EQ(yes, c.yes) << c.shown;
    EXPECT_EQ(platform::RowUtf8(s.console(), 1), c.shown);
  }
}

}  // namespace
}  // namespace menumaker
