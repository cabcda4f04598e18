/*
 * Pins down the exact results of the text, number, path and clock helpers, edge cases included.
 * Most tests walk a table of inputs and expected outputs and print the input or the clock times
 * when a row fails, so a new case is usually just a new row. The string and number tests need no
 * setup. The tests that read the time run in a fixture that holds a headless session, and they set
 * its clock first, so no result depends on the real time of day.
 */
#include "toolkit/text.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console/headless.h"

namespace {

struct TextCase {
  const char* in;
  const char* out;
};

TEST(Text, UpperCaseTouchesOnlyLetters) {
  // The last row holds two bytes above 127 and "{", the character right after "z" in ASCII; it
  // would change if the upper end of the letter range were one too high.
  const TextCase cases[] = {
      {"", ""}, {"abc xyz", "ABC XYZ"}, {"MiXeD 09 !@", "MIXED 09 !@"}, {"\x82\xA4{", "\x82\xA4{"}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::UpperCaseText(c.in), c.out) << c.in;
}

TEST(Text, TrimRemovesOnlySpacesAtTheEnds) {
  // Inner spaces survive, and the tab row shows that other white space is not trimmed.
  const TextCase cases[] = {{"", ""},   {"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"},
                            {"x", "x"}, {" x", "x"}, {"x ", "x"}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::Trim(c.in), c.out) << "[" << c.in << "]";
}

TEST(Text, CapitalizeWords) {
  // The three spaces inside "john   SMITH" stay three: only the ends are trimmed, and each inner
  // space just marks the next character as a word start again.
  const TextCase cases[] = {
      {"mARY o'brien;jones", "Mary O'Brien Jones"},
      {"   ", ""},
      {"", ""},
      {"a;b", "A B"},
      {"  john   SMITH  ", "John   Smith"},
      {"jean-luc picard", "Jean-Luc Picard"},
      {"st.john,ann", "St.John,Ann"},
      {"a;", "A;"},                // the last character starts no word and stays as it is
      {"1st place", "1st Place"},  // a non-letter at a word start still uses up the capital
      {"x", "X"},
  };
  for (const auto& c : cases) {
    // CapitalizeWords edits its argument in place, so each row needs its own modifiable copy.
    std::string s = c.in;
    toolkit::CapitalizeWords(s);
    EXPECT_EQ(s, c.out) << "[" << c.in << "]";
  }
}

TEST(Text, PadTwoDigitsBothForms) {
  struct Case {
    const char* in;
    const char* padded;
    const char* keepEmpty;
  };
  // The two expected columns differ only for the empty text; from one character on, the option has
  // no effect.
  const Case cases[] = {
      {"", "00", ""}, {"7", "07", "07"}, {"12", "12", "12"}, {"123", "123", "123"}};
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::PadTwoDigits(c.in), c.padded) << c.in;
    EXPECT_EQ(toolkit::PadTwoDigits(c.in, {.keepEmpty = true}), c.keepEmpty) << c.in;
  }
}

TEST(Text, IntToText) {
  EXPECT_EQ(toolkit::IntToText(0), "0");
  EXPECT_EQ(toolkit::IntToText(-45), "-45");
  EXPECT_EQ(toolkit::IntToText(2147483647), "2147483647");
  // The smallest value has no positive counterpart in 32 bits, so code that negated it before
  // formatting would overflow.
  EXPECT_EQ(toolkit::IntToText(INT32_MIN), "-2147483648");
}

TEST(Text, TextToNumber) {
  struct Case {
    const char* in;
    int32_t out;
  };
  // The rows around 2147483647 and -2147483648 fix both ends of the range. The long run of nines
  // checks that parsing gives up before its accumulator overflows.
  const Case cases[] = {
      {"0", 0},
      {"2400", 2400},
      {"-12", -12},
      {"+7", 7},
      {"007", 7},
      {"", -1},
      {"-", -1},
      {"1-2", -1},
      {"12a", -1},
      {" 12", -1},
      {"12 ", -1},
      {"1.5", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", -1},
      {"99999999999999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit::TextToNumber(c.in), c.out) << "[" << c.in << "]";
  // A typed -1 is a number; only the -1 form of the result cannot tell it from an error.
  EXPECT_EQ(toolkit::ParseNumber("-1"), -1);
  EXPECT_FALSE(toolkit::ParseNumber("x").has_value());
}

TEST(Text, TextToReal) {
  struct Case {
    const char* in;
    double out;
  };
  // Every nonzero expected value is an exact binary fraction, so plain equality needs no
  // tolerance. "1e-300" fits a double but is too small for a 6-byte real and becomes zero; "1e40"
  // fits a double but is too large for one, while "1e400" does not even fit a double.
  const Case cases[] = {
      {"1", 1.0},     {"1.5", 1.5},    {"-2.25", -2.25}, {".5", 0.5},    {"3.", 3.0},
      {"+4", 4.0},    {"1e3", 1000.0}, {"2.5E-1", 0.25}, {"0", 0.0},     {"1e-300", 0.0},
      {"", -1.0},     {".", -1.0},     {"-", -1.0},      {"1e", -1.0},   {"1.2.3", -1.0},
      {"abc", -1.0},  {"inf", -1.0},   {"nan", -1.0},    {"0x10", -1.0}, {" 1", -1.0},
      {"1e40", -1.0}, {"1e400", -1.0}, {"1,5", -1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toolkit::TextToReal(c.in).ToDouble(), c.out) << "[" << c.in << "]";
  // The value is the one a 6-byte real holds.
  EXPECT_EQ(toolkit::TextToReal("0.1").bytes,
            (std::array<uint8_t, 6>{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
}

TEST(Text, TrailingBackslashes) {
  struct Case {
    const char* in;
    const char* ensured;
    const char* stripped;
  };
  const Case cases[] = {
      {"", "\\", ""},
      {"C:\\BBS", "C:\\BBS\\", "C:\\BBS"},
      {"C:\\BBS\\", "C:\\BBS\\", "C:\\BBS"},
      {"C:\\BBS\\\\\\", "C:\\BBS\\", "C:\\BBS"},
      {"\\\\", "\\", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::EnsureTrailingBackslash(c.in), c.ensured) << c.in;
    EXPECT_EQ(toolkit::StripTrailingBackslash(c.in), c.stripped) << c.in;
  }
}

// GoogleTest builds a new fixture for each test, so the session is set up before the test body and
// torn down after it.
class ClockTest : public ::testing::Test {
 protected:
  // The cast is unchecked: GetClock must really return a TestClock while a test runs.
  platform::TestClock& Clock() { return static_cast<platform::TestClock&>(platform::GetClock()); }
  void SetTime(int y, int mo, int d, int h, int mi, int s) {
    platform::DateTime dt;
    dt.year = y;
    dt.month = mo;
    dt.day = d;
    dt.hour = h;
    dt.minute = mi;
    dt.second = s;
    Clock().Set(dt);
  }
  platform::HeadlessSession session_;
};

TEST_F(ClockTest, DateText) {
  struct Case {
    int y, m, d;
    const char* text;
  };
  const Case cases[] = {{2000, 3, 4, "03-04-00"},
                        {1999, 12, 31, "12-31-99"},
                        {2005, 1, 2, "01-02-05"},
                        {2026, 11, 20, "11-20-26"}};
  for (const auto& c : cases) {
    SetTime(c.y, c.m, c.d, 12, 0, 0);
    EXPECT_EQ(toolkit::DateText(), c.text);
  }
}

TEST_F(ClockTest, SecondsNow) {
  SetTime(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(toolkit::SecondsNow(), 0);
  SetTime(2000, 1, 1, 23, 59, 59);
  EXPECT_EQ(toolkit::SecondsNow(), 86399);
  EXPECT_EQ(toolkit::SecondsNowReal().ToDouble(), 86399.0);
  SetTime(2000, 1, 1, 13, 2, 3);
  EXPECT_EQ(toolkit::SecondsNow(), 13 * 3600 + 2 * 60 + 3);
}

TEST_F(ClockTest, TimedOutCountsWholeSecondsAcrossMidnight) {
  struct Case {
    double start;
    int nowH, nowM, nowS;
    int16_t limit;
    bool timedOut;
  };
  // 82800 + 3540 + 55 = 86395. At 00:00:05 the clock reads 5, which is below the start, so the
  // start counts as 86395 - 86400 = -5 and 10 seconds have passed.
  const double s235955 = 23 * 3600 + 59 * 60 + 55;
  const Case cases[] = {
      {s235955, 0, 0, 5, 10, true},    // 10 s across midnight
      {s235955, 0, 0, 4, 10, false},   // 9 s across midnight
      {s235955, 23, 59, 55, 0, true},  // no time, no limit
      {3600, 1, 0, 9, 10, false},
      {3600, 1, 0, 10, 10, true},
      {3600.5, 1, 0, 10, 10, false},  // 9.5 s truncated to 9
      {3600.5, 1, 0, 11, 10, true},
      {3600, 1, 0, 0, -5, true},  // a negative limit has always passed
  };
  for (const auto& c : cases) {
    // The date is the same in every row because the timeout looks only at the time of day.
    SetTime(2000, 1, 2, c.nowH, c.nowM, c.nowS);
    EXPECT_EQ(toolkit::TimedOut(*toolkit::Real48::FromDouble(c.start), c.limit), c.timedOut)
        << c.start << " -> " << c.nowH << ":" << c.nowM << ":" << c.nowS;
  }
}

TEST_F(ClockTest, UntruncatedFormComparesFractions) {
  // The clock reads 3610. Both forms agree throughout, since the limit is a whole number and
  // dropping the fraction of a non-negative elapsed time cannot carry it across one: 10.5 and 10
  // both reach 10 and both miss 11.
  SetTime(2000, 1, 2, 1, 0, 10);
  const toolkit::Real48 start = *toolkit::Real48::FromDouble(3599.5);  // 10.5 s before
  EXPECT_TRUE(toolkit::TimedOut(start, 10));
  EXPECT_TRUE(toolkit::TimedOutUntruncated(start, 10));
  EXPECT_FALSE(toolkit::TimedOut(start, 11));
  EXPECT_FALSE(toolkit::TimedOutUntruncated(start, 11));
  const toolkit::Real48 later = *toolkit::Real48::FromDouble(3600.5);  // 9.5 s before
  EXPECT_FALSE(toolkit::TimedOut(later, 10));
  EXPECT_FALSE(toolkit::TimedOutUntruncated(later, 10));
  SetTime(2000, 1, 2, 0, 0, 5);
  EXPECT_TRUE(toolkit::TimedOutUntruncated(*toolkit::Real48::FromDouble(86395.0), 10));
}

}  // namespace
