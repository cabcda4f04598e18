// The caller's ANSI text as an ANSI console driver showed it, inside the door's rows 1 to 24.
#include "doorkit/ansiscreen.h"

#include <gtest/gtest.h>

#include "platform/console/headless.h"

namespace doorkit {
namespace {

class AnsiScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con().Window(1, 25, 80, 25);
    con().Write("status");
    con().Window(1, 1, 80, 24);
  }
  void Feed(std::string_view s) {
    for (char c : s) ansi_.Feed(static_cast<uint8_t>(c));
  }
  platform::Console& con() { return session_.console(); }
  uint8_t Attr(int col, int row) { return platform::AttrAt(con(), col, row); }

  platform::HeadlessSession session_;
  AnsiScreen ansi_;
};

TEST_F(AnsiScreenTest, ColoursInDosOrderWithBoldBlinkAndReverse) {
  struct Case {
    const char* seq;
    uint8_t attr;
  };
  const Case cases[] = {
      {"\x1B[31m", 0x04},      {"\x1B[34m", 0x01},      {"\x1B[33m", 0x06},     {"\x1B[36m", 0x03},
      {"\x1B[1;31m", 0x0C},    {"\x1B[0;44;37m", 0x17}, {"\x1B[5m", 0x87},      {"\x1B[7m", 0x70},
      {"\x1B[1;32;41m", 0x4A}, {"\x1B[m", 0x07},        {"\x1B[31;1;0m", 0x07}, {"\x1B[99m", 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.seq)));
    ansi_.Reset();
    con().GotoXY(1, 1);
    Feed(c.seq);
    Feed("X");
    EXPECT_EQ(Attr(1, 1), c.attr);
    EXPECT_EQ(platform::CharAt(con(), 1, 1), 'X');
  }
}

TEST_F(AnsiScreenTest, CursorMovesClearsAndSavedPositionStayInTheWindow) {
  Feed("\x1B[5;10HA\x1B[2CB\x1B[3DC\x1B[2BD\x1B[AE");
  EXPECT_EQ(platform::CharAt(con(), 10, 5), 'A');
  EXPECT_EQ(platform::CharAt(con(), 13, 5), 'B');
  EXPECT_EQ(platform::CharAt(con(), 11, 5), 'C');
  EXPECT_EQ(platform::CharAt(con(), 12, 7), 'D');
  EXPECT_EQ(platform::CharAt(con(), 13, 6), 'E');
  Feed("\x1B[s\x1B[99;99H");
  EXPECT_EQ(con().WhereX(), 80);  // clamped to the window
  EXPECT_EQ(con().WhereY(), 24);
  Feed("\x1B[uY");
  EXPECT_EQ(platform::CharAt(con(), 14, 6), 'Y');
  Feed("\x1B[6;1H\x1B[K");
  EXPECT_EQ(platform::RowUtf8(con(), 6), "");
  EXPECT_EQ(platform::RowUtf8(con(), 5), "         AC B");
  Feed("\x1B[2J");
  EXPECT_EQ(platform::RowUtf8(con(), 5), "");
  EXPECT_EQ(con().WhereX(), 1);
  EXPECT_EQ(con().WhereY(), 1);
  EXPECT_EQ(platform::RowUtf8(con(), 25), "status");  // the status line is never touched
}

TEST_F(AnsiScreenTest, ASequenceSplitAcrossWritesAndOddBytesAreHandled) {
  Feed("\x1B");
  Feed("[3");
  Feed("1mR");
  EXPECT_EQ(Attr(1, 1), 0x04);
  Feed("\x1B[?25h");  // not a sequence ANSI.SYS knew: swallowed
  Feed("\x1Bq");      // ESC and a letter: the ESC goes
  Feed("\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;99999999999m");  // long
  Feed("\x1B[3\r");  // a control byte ends a sequence and acts
  EXPECT_EQ(platform::RowUtf8(con(), 1), "Rq");
  EXPECT_EQ(con().WhereX(), 1);
}

}  // namespace
}  // namespace doorkit
