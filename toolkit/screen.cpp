/*
 * Builds frame rows and centred text as plain strings and puts them on the console through
 * WriteAt. Positions count from the console's current window, so a caller that needs screen
 * positions must have the full window set. ClosingScreen does this itself, before clearing and
 * again before its texts.
 */
#include "toolkit/screen.h"

#include <algorithm>

#include "platform/console/console.h"

namespace toolkit {

namespace {

constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kAcross = '\xCD', kDown = '\xBA';

// The window and background come first because ClrScr fills just the current window in the current
// background. The window stays set on return.
void Panel(platform::Console& con, int left, int top, int right, int bottom, uint8_t background) {
  con.Window(left, top, right, bottom);
  con.TextBackground(background);
  con.ClrScr();
}

}  // namespace

void WriteAt(int col, int row, std::string_view text) {
  platform::Console& con = platform::Con();
  con.GotoXY(col, row);
  con.Write(text);
}

std::string Centred(std::string_view text, size_t width) {
  // The min keeps the unsigned subtraction from wrapping. "abc" in width 10 gets 3 spaces on the
  // left, and the resize adds 4 on the right.
  const size_t left = (width - std::min(width, text.size())) / 2;
  std::string s(left, ' ');
  s += text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

void WriteCentred(int row, std::string_view text) {
  // Ten characters start at column 35. The text may have at most 79 characters, which start at
  // column 1.
  WriteAt(static_cast<int>(40 - text.size() / 2), row, text);
}

std::string FrameTop(size_t inner, std::string_view title, size_t titleAt) {
  std::string s(1, kTopLeft);
  s.append(titleAt, kAcross);
  s += title;
  // Fills what the title leaves: inner 10 with 4 characters at 2 leaves 4. A title reaching past
  // inner adds no line but is not cut.
  s.append(inner - std::min(inner, titleAt + title.size()), kAcross);
  s += kTopRight;
  return s;
}

std::string FrameSide(std::string_view interior) {
  std::string s(1, kDown);
  s += interior;
  s += kDown;
  return s;
}

std::string FrameBottom(size_t inner) {
  return kBottomLeft + std::string(inner, kAcross) + kBottomRight;
}

void DrawFrame(int left, int top, int right, int bottom) {
  // Columns 1 and 80 leave 78 between the sides. right must be greater than left, or the unsigned
  // result becomes huge.
  const auto inner = static_cast<size_t>(right - left - 1);
  WriteAt(left, top, FrameTop(inner));
  for (int r = top + 1; r < bottom; ++r) {
    WriteAt(left, r, std::string(1, kDown));
    WriteAt(right, r, std::string(1, kDown));
  }
  WriteAt(left, bottom, FrameBottom(inner));
  platform::Con().GotoXY(1, 1);
}

void ClosingScreen(std::span<const PlacedText> texts) {
  platform::Console& con = platform::Con();
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  con.TextColor(colour::kLightGrey);
  con.TextBackground(colour::kBlack);
  con.ClrScr();
  Panel(con, 3, 5, 78, 23, colour::kBrown);
  Panel(con, 7, 7, 77, 22, colour::kBlack);
  Panel(con, 5, 6, 75, 21, colour::kBlue);
  // Back to the full window, so that each text's col and row count from the screen's corner and
  // not the last panel's.
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  con.TextColor(colour::kLightGrey);
  con.TextBackground(colour::kBlue);
  for (const PlacedText& t : texts) WriteAt(t.col, t.row, t.text);
  con.GotoXY(1, 24);
  con.TextColor(colour::kLightGrey);
  con.TextBackground(colour::kBlack);
}

}  // namespace toolkit
