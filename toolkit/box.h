// The screen-saving box: a framed window drawn over the screen that, when closed, puts back
// exactly what was under it.
//
// There is one save buffer for the whole program. It holds the rectangle's left column, top row,
// right column and bottom row (one byte each), then the saved cells row after row, two bytes a
// cell (character, attribute) as they lie in screen memory. Boxes are not nested: every OpenBox
// is followed by its CloseBox before the next OpenBox.
//
// Box coordinates are whole-screen columns 1..80 and rows 1..25.
#pragma once

#include <cstdint>
#include <string_view>

namespace toolkit {

// Frame characters (code page 437).
constexpr uint8_t kFrameTopLeft = 213;      // ╒
constexpr uint8_t kFrameTopRight = 184;     // ╕
constexpr uint8_t kFrameBottomLeft = 212;   // ╘
constexpr uint8_t kFrameBottomRight = 190;  // ╛
constexpr uint8_t kFrameHorizontal = 205;   // ═
constexpr uint8_t kFrameVertical = 179;     // │

// Box titles hold at most this many characters; longer ones are cut.
constexpr size_t kBoxTitleMax = 80;

// Screen memory segments as the adapter reports them.
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;

// Results of TryOpenBox.
enum BoxResult : int {
  kBoxOpened = 0,
  kBoxRefused = 1,   // the rectangle is off the screen or smaller than 3 x 3
  kBoxNoMemory = 2,  // the save buffer could not be allocated
};

// Reads the BIOS equipment word: a monochrome adapter (bits 4-5 both set) has its screen memory
// at B000h, any other at B800h.
void DetectVideo();
// The segment DetectVideo found (B800h before the first call).
uint16_t VideoSegment();
bool MonochromeVideo();

// Opens a box; when it cannot be opened, beeps once and leaves screen, window and colours as they
// were (the caller goes on drawing in the current window).
void OpenBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
             std::string_view title);

// Saves the rectangle and opens the box. With a title the frame is drawn (DrawBoxFrame); with an
// empty title the rectangle is only cleared in the current colours and becomes the window.
int TryOpenBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
               std::string_view title);

// Draws the frame in white on the background colour: the rectangle but its rightmost column is
// cleared, the frame stands in columns left .. right - 1, the title (when it fits) goes in the top
// edge as "[ title ]", and the window becomes the interior (left + 1, top + 1, right - 3,
// bottom - 1) with the cursor at its top left. Does nothing for a rectangle TryOpenBox refuses.
void DrawBoxFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
                  std::string_view title);

struct CloseOptions {
  // The file-listing maker's form: the text colour is left as it is (for a node that shows ANSI
  // graphics, whose colours the program keeps).
  bool keepTextColour = false;
};
// Puts back the saved screen, frees the buffer, sets light grey on black and the whole-screen
// window, and moves the cursor to (col, row), where the caller had it before OpenBox. Without an
// open box only colours, window and cursor are set.
void CloseBox(uint8_t col, uint8_t row, CloseOptions options = {});

// True while a box's save buffer is held.
bool BoxOpen();

// Frees a held save buffer without putting anything back (for a program run that starts while
// an earlier run ended inside a box).
void DiscardBox();

}  // namespace toolkit
