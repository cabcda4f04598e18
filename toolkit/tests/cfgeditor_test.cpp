/*
 * Runs the configuration editor's screen and switch routines against a headless console and a test
 * clock, and compares rows, cursor position, bells and time waited with fixed expectations. A test
 * that draws opens a HeadlessSession first, because the toolkit calls take no console argument and
 * have to find one in place. Keys are scripted before the call that reads them, since that call
 * returns only after an answer or a time-out. Time is taken as the difference of two
 * Clock().MonotonicMs() readings, so no expectation depends on the date or the hour.
 */
#include "toolkit/cfgeditor.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console/headless.h"

namespace toolkit {
namespace {

// static_cast checks nothing, so the installed clock must really be a TestClock; using the
// reference with another clock type is undefined.
platform::TestClock& Clock() {
  return static_cast<platform::TestClock&>(platform::GetClock());
}

TEST(Banner, ScrambledBytesFollowPositionAndOffsetAndComeBack) {
  // constexpr forces the scrambling to run at compile time, so a change that prevents this stops
  // the build. All three sums pass 255: 65 + 1 + 200 is 266, which leaves 10, stored as 0x0A.
  constexpr auto line = ScrambleLine("AB\xFE", 200);
  // 'A' + 1 + 200, 'B' + 2 + 200, 0xFE + 3 + 200 (wraps modulo 256)
  EXPECT_EQ(line.bytes, (std::array<uint8_t, 3>{0x0A, 0x0C, 0xC9}));
  EXPECT_EQ(UnscrambleLine(line.span(), 200), "AB\xFE");
  // An offset one too low leaves each byte one too high: 10 - 1 - 199 is 66 modulo 256, 'B'
  // instead of 'A'.
  EXPECT_NE(UnscrambleLine(line.span(), 199), "AB\xFE");
}

TEST(Banner, WrittenLastBuiltFirstThenAnEmptyLine) {
  platform::HeadlessSession s;
  constexpr auto a = ScrambleLine("first built", 17);
  constexpr auto b = ScrambleLine("second", 17);
  constexpr auto c = ScrambleLine("third", 17);
  // The array length is part of each scrambled line's type, so lines of different length can share
  // a table only as spans. The spans own nothing; a, b and c must outlive them.
  const std::span<const uint8_t> lines[] = {a.span(), b.span(), c.span()};
  const auto built = BuildBanner(lines, 17);
  ASSERT_EQ(built, (std::vector<std::string>{"first built", "second", "third"}));
  WriteBanner(built);
  EXPECT_EQ(platform::RowUtf8(s.console(), 1), "third");
  EXPECT_EQ(platform::RowUtf8(s.console(), 2), "second");
  EXPECT_EQ(platform::RowUtf8(s.console(), 3), "first built");
  // The text takes rows 1 to 3 and the empty line row 4, which leaves the cursor on row 5.
  EXPECT_EQ(s.console().WhereY(), 5);
}

TEST(Switches, TestsOfARow) {
  struct Case {
    std::string_view key;
    SwitchTest test;
    std::string_view arg;
    bool matches;
  };
  // kContains wants the key inside a longer argument: "/U" alone fails, while "/O/L" satisfies
  // both "/O" and "/L", the latter with nothing behind it.
  const Case cases[] = {
      {"/C+", SwitchTest::kWhole, "/C+", true},    {"/C+", SwitchTest::kWhole, "/C+X", false},
      {"/C+", SwitchTest::kWhole, "/C", false},    {"/B", SwitchTest::kPrefix, "/B", true},
      {"/B", SwitchTest::kPrefix, "/B2400", true}, {"/B", SwitchTest::kPrefix, "X/B2400", false},
      {"/U", SwitchTest::kContains, "/U", false},  {"/U", SwitchTest::kContains, "/U1", true},
      {"/U", SwitchTest::kContains, "X/U2", true}, {"/O", SwitchTest::kContains, "/O/L", true},
      {"/L", SwitchTest::kContains, "/O/L", true}, {"/L", SwitchTest::kContains, "/X9", false},
  };
  for (const Case& c : cases) {
    // The action is null because matching must depend on key, test and argument alone.
    const SwitchRow row{c.key, c.test, nullptr};
    EXPECT_EQ(SwitchMatches(row, c.arg), c.matches) << c.key << " against " << c.arg;
  }
}

TEST(Switches, AppliesEveryMatchingRowInOrderAndPrintsOnlyApplied) {
  platform::HeadlessSession s;
  std::vector<std::string> seen;
  const SwitchRow table[] = {
      {"/C+", SwitchTest::kWhole,
       [&](const std::string&) -> std::optional<std::string> { return "Chat On!"; }},
      {"/O", SwitchTest::kContains,
       [&](const std::string& v) -> std::optional<std::string> {
         seen.push_back("O:" + v);
         // Returning text marks the row as applied and gives the line to print; nullopt means the
         // value was refused, so nothing is printed or counted.
         if (v == "5") return "O " + v;
         return std::nullopt;
       }},
      {"/L", SwitchTest::kContains,
       [&](const std::string& v) -> std::optional<std::string> {
         seen.push_back("L:" + v);
         return std::nullopt;
       }},
  };
  // Arguments are compared in upper case. "/o/l" reaches both the "/O" and "/L" rows, and each
  // gets "/L": the value is what remains after cutting the key's length from the front, not what
  // follows the place where the key was found. Only "/c+" and "/o5" return text, hence 2.
  const int applied = ApplySwitches({"/c+", "/o/l", "junk", "/o5"}, table);
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"O:/L", "L:/L", "O:5"}));
  EXPECT_EQ(platform::RowUtf8(s.console(), 1), "■ Chat On!");
  EXPECT_EQ(platform::RowUtf8(s.console(), 2), "■ O 5");
  EXPECT_EQ(platform::RowUtf8(s.console(), 3), "");
  // The square read back as UTF-8 is one console byte, 254, and so fills one column.
  EXPECT_EQ(platform::CharAt(s.console(), 1, 1), 254);
}

struct OfferCase {
  const char* name;
  int64_t delayMs;  // when the key arrives; negative: no key
  std::string key;
  bool created;
  // Word expected after the prompt; silence counts as a refusal and also shows "No".
  const char* answer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in OfferCase's namespace;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const OfferCase& c, std::ostream* os) {
  *os << c.name;
}

class CreateOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(CreateOffer, AnswersAndTimeOut) {
  const OfferCase& c = GetParam();
  platform::HeadlessSession s;
  if (c.delayMs >= 0) s.keys().TypeAfter(c.delayMs, c.key);
  const int64_t t0 = Clock().MonotonicMs();
  EXPECT_EQ(OfferToCreate("TWNODE.DAT"), c.created);
  EXPECT_EQ(platform::RowUtf8(s.console(), 1), "TWNODE.DAT not found!");
  EXPECT_EQ(platform::RowUtf8(s.console(), 2),
            std::string("Do you wish to create one? [y/N] ") + c.answer);
  EXPECT_EQ(s.keys().bells(), 1);
  const int64_t waited = Clock().MonotonicMs() - t0;
  if (c.delayMs < 0) {
    // The time-out falls after 30 and by 32 seconds, which is why a key at 29000 ms still counts
    // and one at 32000 ms does not.
    EXPECT_GT(waited, 30000);
    EXPECT_LE(waited, 32000);
  } else {
    // For YTooLate this bound only shows that the wait ended before 33000 ms; the "No" shows that
    // the key was not taken.
    EXPECT_LT(waited, c.delayMs + 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, CreateOffer,
                         ::testing::Values(OfferCase{"LowerY", 0, "y", true, "Yes"},
                                           OfferCase{"UpperYAfter29s", 29000, "Y", true, "Yes"},
                                           OfferCase{"N", 0, "n", false, "No"},
                                           OfferCase{"Enter", 5000, "\r", false, "No"},
                                           OfferCase{"YTooLate", 32000, "y", false, "No"},
                                           OfferCase{"NoKey", -1, "", false, "No"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreateOfferAtMidnight, TheWaitStillEndsAfterMidnight) {
  platform::HeadlessSession s;
  // Midnight comes ten seconds into the wait. A deadline kept as seconds of the day, 86390 + 30 =
  // 86420, would never be reached, because that count restarts at 86400.
  Clock().Set(platform::DateTime{2026, 12, 20, 0, 23, 59, 50, 0});
  const int64_t t0 = Clock().MonotonicMs();
  EXPECT_FALSE(OfferToCreate("TWSYSTEM.DAT"));
  const int64_t waited = Clock().MonotonicMs() - t0;
  EXPECT_GT(waited, 30000);
  EXPECT_LE(waited, 32000);
}

TEST(FileError, ClearsTheScreenAndHalts) {
  platform::HeadlessSession s;
  s.console().WriteLn("old text");
  ShowFileError("An error has occurred reading TWNODE.DAT!");
  EXPECT_EQ(platform::RowUtf8(s.console(), 1), "An error has occurred reading TWNODE.DAT!");
  EXPECT_EQ(platform::RowUtf8(s.console(), 2), "Operation Halting!!!");
  EXPECT_FALSE(platform::ScreenContains(s.console(), "old text"));
  EXPECT_EQ(s.keys().bells(), 1);
  // ShowFileError returns despite its message, with both lines ended and the cursor on row 3.
  EXPECT_EQ(s.console().WhereY(), 3);
}

TEST(SubScreen, OpensABlueBoxAndPutsScreenAndCursorBack) {
  platform::HeadlessSession s;
  platform::Console& con = s.console();
  con.GotoXY(1, 3);
  con.Write("under the box");
  // Parks the cursor outside the box, which covers rows 2 to 6, so that its return to this spot
  // must come from Close.
  con.GotoXY(32, 9);
  const std::string before = platform::ScreenUtf8(con);
  {
    SubScreen screen(1, 2, 40, 6, "Title");
    EXPECT_TRUE(platform::ScreenContains(con, "[ Title ]"));
    EXPECT_FALSE(platform::ScreenContains(con, "under the box"));
    EXPECT_EQ(platform::AttrAt(con, 5, 4), 0x1F);  // white on blue inside
    // Coordinates count from inside the frame: (2,1) is screen column 3, row 3.
    WriteAt(2, 1, "inside");
    EXPECT_EQ(platform::RowText(con, 3).substr(0, 8),
              "\xB3 inside");  // interior starts at column 2
    screen.Close();
    EXPECT_EQ(platform::ScreenUtf8(con), before);
    EXPECT_EQ(con.WhereX(), 32);
    EXPECT_EQ(con.WhereY(), 9);
  }  // a closed screen is not closed twice
  EXPECT_EQ(platform::ScreenUtf8(con), before);
}

TEST(MainMenu, RunsTheChosenItemsAndQuitsOnQOrEsc) {
  for (const char* quit : {"q", "\x1B"}) {
    platform::HeadlessSession s;
    platform::Console& con = s.console();
    con.GotoXY(1, 20);
    con.Write("old row 20");
    con.GotoXY(1, 2);
    con.Write("banner stays");
    std::string ran;
    // The prompt is eight characters long, so column 9 of row 7 is the first free cell behind it.
    const std::string_view lines[] = {"TITLE", "<A> one  <B> two", "PROMPT? "};
    // Recording WhereX shows the order of events: "One" starts at column 9 and leaves the cursor
    // at 12.
    const MainMenuItem items[] = {{'A', "One", [&] { ran += "A@" + std::to_string(con.WhereX()); }},
                                  {'B', "Two", [&] { ran += "B"; }}};
    // "x" is ignored; the keys typed at once before the first prompt are flushed.
    s.keys().Type("b");
    // The delay carries these keys past the flush. Had the earlier "b" survived it, ran would
    // begin with B.
    for (const char* k : {"x", "a", "b", quit}) s.keys().TypeAfter(50, k);
    RunMainMenu(lines, 9, 7, items);
    EXPECT_EQ(ran, "A@12B");  // the name is written at (9,7) before the item runs
    EXPECT_EQ(platform::RowUtf8(con, 2), "banner stays");
    EXPECT_EQ(platform::RowUtf8(con, 5), "TITLE");
    EXPECT_EQ(platform::RowUtf8(con, 6), "<A> one  <B> two");
    EXPECT_EQ(platform::RowUtf8(con, 7), "PROMPT? Quit");
    // The menu clears the rows below itself but leaves those above, such as row 2, alone.
    EXPECT_EQ(platform::RowUtf8(con, 20), "");
  }
}

}  // namespace
}  // namespace toolkit
