// The shapes of the code page's drawing characters, for terminals without Unicode.
#include "platform/cp437.h"

namespace platform {

// Single, double and mixed line variants fall together, since the shapes have one line style: 0xB3
// and 0xBA are both kV, and 0xDA, 0xD5, 0xD6 and 0xC9 are all kUL. No case lies in 0x20-0x7E, so
// printable ASCII comes out as kNone, which AsciiFor depends on.
Cp437Shape ShapeOf(uint8_t ch) {
  switch (ch) {
    case 0xB3:
    case 0xBA:
      return Cp437Shape::kV;
    case 0xC4:
    case 0xCD:
      return Cp437Shape::kH;
    case 0xDA:
    case 0xD5:
    case 0xD6:
    case 0xC9:
      return Cp437Shape::kUL;
    case 0xBF:
    case 0xB8:
    case 0xB7:
    case 0xBB:
      return Cp437Shape::kUR;
    case 0xC0:
    case 0xD4:
    case 0xD3:
    case 0xC8:
      return Cp437Shape::kLL;
    case 0xD9:
    case 0xBE:
    case 0xBD:
    case 0xBC:
      return Cp437Shape::kLR;
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return Cp437Shape::kLT;
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return Cp437Shape::kRT;
    case 0xC2:
    case 0xD1:
    case 0xD2:
    case 0xCB:
      return Cp437Shape::kTT;
    case 0xC1:
    case 0xCF:
    case 0xD0:
    case 0xCA:
      return Cp437Shape::kBT;
    case 0xC5:
    case 0xD7:
    case 0xD8:
    case 0xCE:
      return Cp437Shape::kPlus;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return Cp437Shape::kShade;
    // The half blocks 0xDC-0xDF count as full ones, so which half was filled is lost.
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return Cp437Shape::kBlock;
    case 0xFE:
    case 0xF9:
    case 0xFA:
    case 0x07:
      return Cp437Shape::kBullet;
    case 0xF8:
      return Cp437Shape::kDegree;
    case 0xF1:
      return Cp437Shape::kPlusMinus;
    case 0x18:
    case 0x1E:
      return Cp437Shape::kUp;
    case 0x19:
    case 0x1F:
      return Cp437Shape::kDown;
    case 0x1A:
    case 0x10:
      return Cp437Shape::kRight;
    case 0x1B:
    case 0x11:
      return Cp437Shape::kLeft;
    default:
      return Cp437Shape::kNone;
  }
}

// Asks ShapeOf first and looks at the byte itself only when it has no shape. That order matters
// for bytes such as 0x18, which is a control code by value but must come out as '^'.
char AsciiFor(uint8_t ch) {
  switch (ShapeOf(ch)) {
    case Cp437Shape::kV:
      return '|';
    case Cp437Shape::kH:
      return '-';
    case Cp437Shape::kShade:
    case Cp437Shape::kBlock:
      return '#';
    case Cp437Shape::kBullet:
      return '*';
    case Cp437Shape::kDegree:
      return 'o';
    case Cp437Shape::kPlusMinus:
      return '+';
    case Cp437Shape::kUp:
      return '^';
    case Cp437Shape::kDown:
      return 'v';
    case Cp437Shape::kRight:
      return '>';
    case Cp437Shape::kLeft:
      return '<';
    case Cp437Shape::kNone:
      break;
    // A new shape without a case of its own would also end up here as '+'.
    default:
      return '+';  // corners, tees, crossings
  }
  // Reached only for kNone: 0x41 stays 'A', while 0x7F and 0x80 become '?'.
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  return ch == 0 ? ' ' : '?';
}

}  // namespace platform
