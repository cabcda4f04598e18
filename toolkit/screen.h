// Screen pieces that several programs draw alike, over the console alone (no prompts, editors or
// boxes of the toolkit, so that a program with its own editors uses them too): the colour names,
// centred text, the double frame and the three-panel closing screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace toolkit {

// The CRT's colour numbers.
namespace colour {
constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kRed = 4;
constexpr uint8_t kBrown = 6;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;
}  // namespace colour

// GotoXY(col, row) and Write(text) in the current window.
void WriteAt(int col, int row, std::string_view text);

// text centred in width columns (the odd space goes right); a longer text is cut to width.
std::string Centred(std::string_view text, size_t width);
// Writes text on a row of the screen so that it is centred on column 40.
void WriteCentred(int row, std::string_view text);

// The rows of a double-line frame (code page 437) with inner columns between its sides. The top
// row may carry a title, after titleAt runs of the line.
std::string FrameTop(size_t inner, std::string_view title = {}, size_t titleAt = 0);
std::string FrameSide(std::string_view interior);
std::string FrameBottom(size_t inner);
// Draws a double frame with its corners at (left, top) and (right, bottom), leaving the inside as
// it was; the cursor goes home.
void DrawFrame(int left, int top, int right, int bottom);

// A text at a place of the screen.
struct PlacedText {
  int col, row;
  std::string_view text;
};
// The closing screen: on a cleared screen a brown, a black and a blue panel, one over the other,
// the texts in light grey on the blue one; then the cursor at (1, 24) in light grey on black.
void ClosingScreen(std::span<const PlacedText> texts);

}  // namespace toolkit
