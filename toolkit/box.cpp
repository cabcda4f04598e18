/*
 * Saves a rectangle of screen memory, draws a window over it and later copies the cells back. One
 * static BoxState links the two ends: TryOpenBox fills its buffer, and Restore reads the rectangle
 * from that buffer's header, so CloseBox needs no box coordinates. Opening checks, allocates and
 * copies before it touches window or colours, which is why a failure leaves the screen as it was.
 * A non-null buffer is what counts as an open box.
 */
#include "toolkit/box.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/console/console.h"

namespace toolkit {

namespace {

constexpr int kHeaderSize = 4;

struct BoxState {
  // Only reported to callers: the cell copies here go through Console::Memory() whichever segment
  // is set.
  uint16_t segment = kColourSegment;
  int headerSize = kHeaderSize;
  std::unique_ptr<uint8_t[]> saved;  // the one save buffer, header first
};

BoxState& State() {
  static BoxState state;
  return state;
}

// A box must lie on the screen (column and row 0 do not exist) and be at least 3 x 3.
bool RectangleFits(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > platform::kScreenCols || bottom > platform::kScreenRows)
    return false;
  // The ends are inclusive, so columns 5 to 7 differ by 2 and are three columns wide.
  return right - left >= 2 && bottom - top >= 2;
}

int CellOffset(int col, int row) {
  // Coordinates count from 1 and a cell takes two bytes: on 80 columns, column 3 of row 2 is at
  // (80 + 2) * 2 = 164.
  return ((row - 1) * platform::kScreenCols + (col - 1)) * 2;
}

void PutAt(int col, int row, uint8_t ch) {
  platform::Console& con = platform::Con();
  con.GotoXY(col, row);
  con.WriteChar(ch);
}

void Restore(bool resetTextColour) {
  platform::Console& con = platform::Con();
  BoxState& st = State();
  if (st.saved) {
    const uint8_t* buf = st.saved.get();
    // Taken from the header rather than the current window, which DrawBoxFrame has shrunk to the
    // interior by then.
    const int left = buf[0], top = buf[1], right = buf[2], bottom = buf[3];
    const int rowBytes = (right - left + 1) * 2;
    const uint8_t* from = buf + st.headerSize;
    for (int r = top; r <= bottom; ++r, from += rowBytes)
      std::memcpy(con.Memory() + CellOffset(left, r), from, rowBytes);
  }
  if (resetTextColour) con.TextColor(7);
  con.TextBackground(0);
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  st.saved.reset();
}

}  // namespace

void DetectVideo() {
  BoxState& st = State();
  st.segment = (platform::Con().EquipmentWord() & 0x30) == 0x30 ? kMonoSegment : kColourSegment;
  st.headerSize = kHeaderSize;
}

uint16_t VideoSegment() {
  return State().segment;
}

bool MonochromeVideo() {
  return State().segment == kMonoSegment;
}

bool BoxOpen() {
  return State().saved != nullptr;
}

void DiscardBox() {
  State().saved.reset();
}

void OpenBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
             std::string_view title) {
  DetectVideo();
  if (TryOpenBox(left, top, right, bottom, background, title) != kBoxOpened) platform::Con().Bell();
}

int TryOpenBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
               std::string_view title) {
  if (!RectangleFits(left, top, right, bottom)) return kBoxRefused;

  BoxState& st = State();
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  // A box of 10 by 5 cells needs 10 * 5 * 2 + 4 = 104 bytes.
  const size_t size = static_cast<size_t>(w) * h * 2 + st.headerSize;
  // The nothrow form gives a null pointer when memory runs out, which becomes a result code
  // instead of an exception.
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size]);
  if (!buf) return kBoxNoMemory;

  buf[0] = left;
  buf[1] = top;
  buf[2] = right;
  buf[3] = bottom;
  platform::Console& con = platform::Con();
  uint8_t* to = buf.get() + st.headerSize;
  for (int r = top; r <= bottom; ++r, to += w * 2)
    std::memcpy(to, con.Memory() + CellOffset(left, r), w * 2);
  st.saved = std::move(buf);  // a buffer left by a box never closed is freed here

  con.Window(left, top, right, bottom);
  if (!title.empty())
    DrawBoxFrame(left, top, right, bottom, background, title);
  else
    con.ClrScr();
  return kBoxOpened;
}

void DrawBoxFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
                  std::string_view title) {
  if (!RectangleFits(left, top, right, bottom)) return;
  platform::Console& con = platform::Con();
  con.TextBackground(background);
  con.TextColor(15);
  con.Window(left, top, right - 1, bottom);
  con.ClrScr();
  // The wider window leaves one column to the right of the frame, so the bottom right corner is
  // not written into the window's last cell.
  con.Window(left, top, right, bottom);

  // For a box in screen columns 10 to 30 this is 20, which is screen column 29.
  const int edge = right - left;  // the frame's right column, in window coordinates
  const int h = bottom - top + 1;
  PutAt(1, 1, kFrameTopLeft);
  PutAt(edge, 1, kFrameTopRight);
  PutAt(1, h, kFrameBottomLeft);
  PutAt(edge, h, kFrameBottomRight);
  // At the smallest width edge is 2: the corners fill both columns and no horizontal stroke is
  // drawn.
  if (edge > 2) {
    for (int c = 2; c <= edge - 1; ++c) {
      PutAt(c, 1, kFrameHorizontal);
      PutAt(c, h, kFrameHorizontal);
    }
  }
  if (h > 2) {
    for (int r = 2; r <= h - 1; ++r) {
      PutAt(1, r, kFrameVertical);
      PutAt(edge, r, kFrameVertical);
    }
  }
  if (title.size() > kBoxTitleMax) title = title.substr(0, kBoxTitleMax);
  // With edge 20, a title of up to 13 characters is written whole, 14 or 15 are cut to 13, and 16
  // or more leave the edge without a title. Thirteen characters and the brackets take 17 columns,
  // 3 to 19, just short of the corner.
  if (!title.empty() && static_cast<int>(title.size()) < edge - 4) {
    // "[ title ]" starts in column 3; a title so long that it would run over the top right
    // corner is cut so that the closing bracket stays inside the frame.
    const int room = edge - 7;
    if (static_cast<int>(title.size()) > room) title = title.substr(0, room > 0 ? room : 0);
    if (!title.empty()) {
      con.GotoXY(3, 1);
      con.Write("[ " + std::string(title) + " ]");
    }
  }
  // The right border stands in screen column right - 1, so ending at right - 3 keeps a blank
  // column beside it.
  con.Window(left + 1, top + 1, right - 3, bottom - 1);
  con.GotoXY(1, 1);
}

void CloseBox(uint8_t col, uint8_t row, CloseOptions options) {
  Restore(!options.keepTextColour);
  // Comes after Restore, which sets the whole-screen window, so col and row count from the
  // screen's corner and not the box's.
  platform::Con().GotoXY(col, row);
}

}  // namespace toolkit
