/*
 * Checks the toolkit's pop-up box against the raw screen memory of a headless console. The usual
 * path is to take a snapshot, open a box, inspect cells, window and colours, close it and compare
 * with the snapshot. The fixture fills the screen with a pattern first, so a cell that is not
 * restored shows up. The open box is state of the toolkit and not of the fixture, so it is
 * discarded after each test.
 */
#include "toolkit/box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace {

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A screen where every cell differs, so that any misplaced byte shows.
    uint8_t* m = con().Memory();
    // A cell is two bytes, character then attribute. The cycles of 26 and 120 repeat together only
    // after 1560 cells, so text shifted by a column or a row does not match.
    for (int i = 0; i < platform::kScreenBytes; i += 2) {
      m[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
      m[i + 1] = static_cast<uint8_t>(1 + (i / 2) % 120);
    }
  }
  // A failed ASSERT leaves a test early, perhaps with its box still open; discarding it keeps the
  // next test from starting with that box.
  void TearDown() override { toolkit::DiscardBox(); }
  platform::Console& con() { return session_.console(); }
  // Copies the memory, so later drawing does not change a snapshot already taken.
  std::vector<uint8_t> Snapshot() {
    return std::vector<uint8_t>(con().Memory(), con().Memory() + platform::kScreenBytes);
  }
  uint8_t Ch(int col, int row) { return platform::CharAt(con(), col, row); }
  uint8_t Attr(int col, int row) { return platform::AttrAt(con(), col, row); }

  platform::HeadlessSession session_;
};

TEST_F(BoxTest, FrameTitleAndInterior) {
  const auto before = Snapshot();
  // Colours unlike the box's own white on blue, so the attribute checks show that the box sets its
  // own.
  con().TextColor(4);
  con().TextBackground(0);
  ASSERT_EQ(toolkit::TryOpenBox(10, 5, 30, 10, 1, "Title"), toolkit::kBoxOpened);

  // Corners and edges; the frame's right side is column 29.
  EXPECT_EQ(Ch(10, 5), 213);
  EXPECT_EQ(Ch(29, 5), 184);
  EXPECT_EQ(Ch(10, 10), 212);
  EXPECT_EQ(Ch(29, 10), 190);
  for (int r = 6; r <= 9; ++r) {
    EXPECT_EQ(Ch(10, r), 179) << r;
    EXPECT_EQ(Ch(29, r), 179) << r;
  }
  for (int c = 11; c <= 28; ++c) {
    EXPECT_EQ(Ch(c, 10), 205) << c;
    // Columns 12 to 20 hold the title: 5 letters plus "[ " and " ]" make 9 characters.
    if (c < 12 || c > 20) {
      EXPECT_EQ(Ch(c, 5), 205) << c;
    }
  }
  // The string counts from 0, so index 11 is column 12.
  EXPECT_EQ(platform::RowText(con(), 5).substr(11, 9), "[ Title ]");
  // White on blue inside the frame, blank interior.
  for (int r = 5; r <= 10; ++r)
    for (int c = 10; c <= 29; ++c) EXPECT_EQ(Attr(c, r), 0x1F) << c << "," << r;
  for (int r = 6; r <= 9; ++r)
    for (int c = 11; c <= 28; ++c) EXPECT_EQ(Ch(c, r), ' ') << c << "," << r;
  // The rectangle's last column is saved but left alone; nothing outside is touched.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      if (c >= 10 && c <= 29 && r >= 5 && r <= 10) continue;
      // Two bytes a cell, 80 cells a row: column 10 of row 5 has its character at (4 * 80 + 9) * 2
      // = 658 and its attribute at 659.
      const int off = ((r - 1) * 80 + (c - 1)) * 2;
      ASSERT_EQ(con().Memory()[off], before[off]) << c << "," << r;
      ASSERT_EQ(con().Memory()[off + 1], before[off + 1]) << c << "," << r;
    }
  // The window is the interior, with the cursor at its top left.
  EXPECT_EQ(con().WindowLeft(), 11);
  EXPECT_EQ(con().WindowTop(), 6);
  // The window ends at column 27, one short of the last blank column, 28, inside the frame.
  EXPECT_EQ(con().WindowRight(), 27);
  EXPECT_EQ(con().WindowBottom(), 9);
  EXPECT_EQ(con().WhereX(), 1);
  EXPECT_EQ(con().WhereY(), 1);

  con().Write("inside");
  // The arguments are the column and row where the cursor is left, counted in the restored full
  // window.
  toolkit::CloseBox(7, 3);
  EXPECT_EQ(Snapshot(), before);
  // Closing sets light grey on black; the red set before opening does not come back.
  EXPECT_EQ(con().TextAttr(), 0x07);
  EXPECT_EQ(con().WindowLeft(), 1);
  EXPECT_EQ(con().WindowTop(), 1);
  EXPECT_EQ(con().WindowRight(), 80);
  EXPECT_EQ(con().WindowBottom(), 25);
  EXPECT_EQ(con().WhereX(), 7);
  EXPECT_EQ(con().WhereY(), 3);
  EXPECT_FALSE(toolkit::BoxOpen());
}

TEST_F(BoxTest, EmptyTitleClearsInCurrentColoursWithoutFrame) {
  const auto before = Snapshot();
  con().TextColor(14);
  con().TextBackground(4);
  // Background 2 is passed but must not show: without a title the current colours are used, 4 * 16
  // + 14 = 0x4E.
  ASSERT_EQ(toolkit::TryOpenBox(1, 1, 80, 25, 2, ""), toolkit::kBoxOpened);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(Ch(c, r), ' ');
      ASSERT_EQ(Attr(c, r), 0x4E);
    }
  EXPECT_EQ(con().TextAttr(), 0x4E);
  // With no frame to make room for, the window is the whole rectangle.
  EXPECT_EQ(con().WindowRight(), 80);
  EXPECT_EQ(con().WindowBottom(), 25);
  toolkit::CloseBox(1, 1);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BoxTest, RefusedRectanglesLeaveEverythingAndBeep) {
  struct Rect {
    uint8_t l, t, r, b;
  };
  // Each entry breaks one limit, so a failure points at the check concerned.
  const Rect refused[] = {
      {1, 1, 2, 3},     // two columns wide
      {1, 1, 3, 2},     // two rows high
      {70, 1, 81, 5},   // off the right edge
      {1, 20, 10, 26},  // off the bottom
      {0, 1, 5, 5},     // column 0
      {1, 0, 5, 5},     // row 0
      {20, 5, 10, 10},  // right before left
      {5, 10, 10, 5},   // bottom above top
  };
  // A window and colour other than the defaults, so a refusal that resets the console would be
  // noticed.
  con().Window(5, 5, 40, 20);
  con().TextColor(3);
  const auto before = Snapshot();
  const uint8_t attr = con().TextAttr();
  for (const auto& r : refused) {
    SCOPED_TRACE(testing::Message()
                 << int(r.l) << "," << int(r.t) << "," << int(r.r) << "," << int(r.b));
    EXPECT_EQ(toolkit::TryOpenBox(r.l, r.t, r.r, r.b, 1, "X"), toolkit::kBoxRefused);
    toolkit::DrawBoxFrame(r.l, r.t, r.r, r.b, 1, "X");
    // Counted after TryOpenBox and DrawBoxFrame, so the one extra bell belongs to OpenBox alone.
    const int bells = session_.keys().bells();
    toolkit::OpenBox(r.l, r.t, r.r, r.b, 1, "X");
    EXPECT_EQ(session_.keys().bells(), bells + 1);
    EXPECT_FALSE(toolkit::BoxOpen());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(con().TextAttr(), attr);
    EXPECT_EQ(con().WindowLeft(), 5);
    EXPECT_EQ(con().WindowRight(), 40);
  }
}

TEST_F(BoxTest, SmallestAndCornerBoxesOpenWithoutBeep) {
  struct Rect {
    uint8_t l, t, r, b;
  };
  // The least size, three by three, at two opposite corners of the screen, then the whole screen:
  // the limits that must still be accepted.
  const Rect ok[] = {{1, 1, 3, 3}, {78, 23, 80, 25}, {1, 1, 80, 25}};
  for (const auto& r : ok) {
    const auto before = Snapshot();
    const int bells = session_.keys().bells();
    toolkit::OpenBox(r.l, r.t, r.r, r.b, 1, "T");
    EXPECT_EQ(session_.keys().bells(), bells);
    EXPECT_TRUE(toolkit::BoxOpen());
    EXPECT_EQ(Ch(r.l, r.t), 213);
    // The frame ends one column before the rectangle does; for columns 1 to 3 its right corner is
    // at column 2.
    EXPECT_EQ(Ch(r.r - 1, r.b), 190);
    toolkit::CloseBox(1, 1);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(BoxTest, TitlesThatDoNotFitAreLeftOutOrCut) {
  // Box 10..30: the frame is 20 columns wide (right - left = 20).
  struct Case {
    const char* title;
    const char* topEdge;  // columns 10..29 as drawn
  };
  // The 20 columns hold two corners, one line character and the title with 4 for its brackets, so
  // 13 characters fit exactly. With 14 the last letter is dropped and the closing bracket kept;
  // with 16 the edge stays a plain line.
  const Case cases[] = {
      {"ABCDEFGHIJKLM", "\xD5\xCD[ ABCDEFGHIJKLM ]\xB8"},   // 13 characters: fits
      {"ABCDEFGHIJKLMN", "\xD5\xCD[ ABCDEFGHIJKLM ]\xB8"},  // would reach the corner: cut
      {"ABCDEFGHIJKLMNOP",
       "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
       "\xCD\xCD\xB8"},  // too long: left out
  };
  for (const auto& c : cases) {
    ASSERT_EQ(toolkit::TryOpenBox(10, 5, 30, 10, 0, c.title), toolkit::kBoxOpened);
    EXPECT_EQ(platform::RowText(con(), 5).substr(9, 20), c.topEdge) << c.title;
    toolkit::CloseBox(1, 1);
  }
}

TEST_F(BoxTest, DetectVideoReadsTheEquipmentWord) {
  toolkit::DetectVideo();
  EXPECT_EQ(toolkit::VideoSegment(), toolkit::kColourSegment);
  EXPECT_FALSE(toolkit::MonochromeVideo());
  session_.keys().SetMonochrome(true);
  // The changed equipment setting is looked for only after detecting again.
  toolkit::DetectVideo();
  EXPECT_EQ(toolkit::VideoSegment(), toolkit::kMonoSegment);
  EXPECT_TRUE(toolkit::MonochromeVideo());
}

TEST_F(BoxTest, KeepTextColourFormLeavesTheForeground) {
  const auto before = Snapshot();
  toolkit::OpenBox(10, 5, 30, 10, 1, "T");
  // Set after opening, so the test shows that the colour in use at closing is kept, not the one
  // from before the box.
  con().TextColor(11);
  toolkit::CloseBox(2, 2, {.keepTextColour = true});
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(con().TextAttr(), 0x0B);  // light cyan kept, background black
  EXPECT_EQ(con().WindowRight(), 80);
  EXPECT_EQ(con().WhereX(), 2);
}

TEST_F(BoxTest, CloseWithoutOpenBoxOnlyResetsConsole) {
  const auto before = Snapshot();
  // Window and colour are moved off their defaults so that the reset can be seen.
  con().Window(3, 3, 20, 20);
  con().TextColor(12);
  toolkit::CloseBox(4, 5);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(con().TextAttr(), 0x07);
  EXPECT_EQ(con().WindowLeft(), 1);
  EXPECT_EQ(con().WhereY(), 5);
}

TEST_F(BoxTest, DiscardedBoxIsNotPutBack) {
  toolkit::OpenBox(10, 5, 30, 10, 1, "T");
  // Taken with the box drawn: after the discard, CloseBox has no saved cells to put back, so this
  // picture must stay.
  const auto drawn = Snapshot();
  toolkit::DiscardBox();
  EXPECT_FALSE(toolkit::BoxOpen());
  toolkit::CloseBox(1, 1);
  EXPECT_EQ(Snapshot(), drawn);
}

}  // namespace
