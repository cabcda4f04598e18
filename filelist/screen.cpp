// The console frame of the program: status line, work area, key prompts, the fatal box, the
// line editor, the title box and the closing screen.
#include "toolkit/screen.h"

#include <algorithm>
#include <string>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "toolkit/input.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

using platform::Con;

using toolkit::colour::kBlack;
using toolkit::colour::kBlue;
using toolkit::colour::kLightGrey;
using toolkit::colour::kRed;
using toolkit::colour::kWhite;

}  // namespace

void ShowStatusLine(ListerState& st) {
  platform::Console& con = Con();
  const int x = con.WhereX(), y = con.WhereY();
  const int left = con.WindowLeft(), top = con.WindowTop(), right = con.WindowRight(),
            bottom = con.WindowBottom();
  con.Window(1, 1, 80, 25);
  con.GotoXY(1, 25);
  con.Write(con.InsertOn() ? "Insert Active!" : "Insert Inactive!");
  con.ClrEol();
  con.GotoXY(22, 25);
  const int lines = st.sys.fileDescriptionLines();
  con.Write(std::to_string(lines) + " File Description Line" + (lines > 1 ? "s" : "") +
            " allowed!");
  con.ClrEol();
  con.GotoXY(60, 25);
  con.Write("ESC to abort to DOS");
  con.Window(left, top, right, bottom);
  con.GotoXY(x, y);
}

void ClearWorkArea() {
  platform::Console& con = Con();
  con.Window(1, 9, 80, 24);
  con.ClrScr();
  con.Window(1, 1, 80, 25);
}

uint8_t PromptKey(ListerState& st, std::string_view accepted, bool refreshStatus) {
  platform::Console& con = Con();
  for (;;) {
    const uint8_t raw = con.ReadKey();
    if (raw == platform::key::kExtended) {
      con.ReadKey();  // its scan code; Ins has already flipped the Insert state
      if (refreshStatus) ShowStatusLine(st);
      continue;
    }
    const uint8_t k = static_cast<uint8_t>(toolkit::UpCase(static_cast<char>(raw)));
    st.lastKey = k;
    if (refreshStatus) ShowStatusLine(st);
    if (accepted.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

void ShowReadError(ListerState& st, int code) {
  static constexpr std::string_view kFile[] = {"", "TWSYSTEM.DAT", "TWNODE.DAT", "TWFAREA.DAT"};
  if (st.unattended) {
    platform::TellIoFailure();
    platform::TellAtEnd("error reading " + std::string(kFile[std::clamp(code, 1, 3)]));
    platform::Halt(kExitAreaFailed);
  }
  platform::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kRed);
  con.WriteLn();
  static constexpr std::string_view kWhat[] = {"", "   Error reading TWSYSTEM.DAT!  ",
                                               "    Error reading TWNODE.DAT!   ",
                                               "   Error reading TWFAREA.DAT!   "};
  con.WriteLn(toolkit::FrameTop(32));
  con.WriteLn(toolkit::FrameSide(kWhat[std::clamp(code, 1, 3)]));
  con.WriteLn(toolkit::FrameSide("      Operation Halting!!!      "));
  con.WriteLn(toolkit::FrameBottom(32));
  con.TextColor(kLightGrey);
  con.TextBackground(kBlack);
  con.Write("Press your favorite key to continue... ");
  toolkit::FlushKeys();
  con.ReadKey();
  con.WriteLn();
  platform::TellIoFailure();  // the box names neither the reason nor the host file
  platform::Halt(0);
}

std::string EditText(ListerState& st, uint8_t maxLen, const std::string& initial, bool autoReturn) {
  platform::Console& con = Con();
  const int ox = con.WhereX(), oy = con.WhereY();
  con.Write(initial);
  std::string text = initial;
  size_t pos = text.size() + 1;
  auto place = [&] { con.GotoXY(ox + static_cast<int>(pos) - 1, oy); };
  for (;;) {
    uint8_t k = con.ReadKey();
    if (k == platform::key::kExtended) {
      const uint8_t scan = con.ReadKey();
      ShowStatusLine(st);
      switch (scan) {
        case platform::key::kHome:
          pos = 1;
          place();
          break;
        case platform::key::kEnd:
          pos = text.size() + 1;
          place();
          break;
        case platform::key::kLeft:
          if (pos > 1) --pos, place();
          break;
        case platform::key::kRight:
          if (pos <= text.size()) ++pos, place();
          break;
        case platform::key::kDel:
          if (pos <= text.size()) {
            text.erase(pos - 1, 1);
            con.Write(std::string_view(text).substr(pos - 1));
            con.ClrEol();
            place();
          }
          break;
        default:
          break;
      }
      continue;
    }
    ShowStatusLine(st);
    if (k >= 32 && k <= 126) {
      const char c = static_cast<char>(k);
      if (pos == text.size() + 1 && pos < maxLen) {
        text += c;
        con.WriteChar(k);
        ++pos;
      } else if (pos <= text.size() && pos < maxLen) {
        if (con.InsertOn()) {
          if (text.size() < maxLen) {
            text.insert(pos - 1, 1, c);
            con.Write(std::string_view(text).substr(pos - 1));
            ++pos;
            place();
          } else {
            con.Bell();
          }
        } else {
          text[pos - 1] = c;
          con.WriteChar(k);
          ++pos;
        }
      }
      if (autoReturn && pos >= maxLen) return text;
    } else if (k == platform::key::kBackspace) {
      if (pos > 1) {
        const bool atEnd = pos == text.size() + 1;
        --pos;
        con.Write("\b \b");
        if (atEnd)
          text.pop_back();
        else
          text[pos - 1] = ' ';
      }
    } else if (k == platform::key::kEnter) {
      if (!autoReturn) con.WriteLn();  // with automatic return the caller ends the line
      return text;
    } else if (k == platform::key::kEsc) {
      st.abortRequested = true;
      return initial;
    }
  }
}

namespace {

constexpr std::string_view kMakerName = "The TARNWICK Tools Team";
constexpr std::string_view kAddress1 = "File listings for the";
constexpr std::string_view kAddress2 = "TARNWICK Bulletin Board System";
constexpr std::string_view kNotice = "(C) 2026 The TARNWICK Tools Team";

}  // namespace

void DrawTitleBox() {
  platform::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kBlue);
  const std::string rows[8] = {
      toolkit::FrameTop(43),
      toolkit::FrameSide("    - M A K E   T W F I L E S . B B S  -   "),
      toolkit::FrameSide(toolkit::Centred(kMakerName, 43)),
      toolkit::FrameSide(toolkit::Centred(kAddress1, 43)),
      toolkit::FrameSide(toolkit::Centred(kAddress2, 43)),
      toolkit::FrameSide("                 Version 2.2               "),
      toolkit::FrameSide(toolkit::Centred(kNotice, 43)),
      toolkit::FrameBottom(43),
  };
  for (int r = 0; r < 8; ++r) toolkit::WriteAt(19, r + 1, rows[r]);
  con.TextColor(kLightGrey);
  con.TextBackground(kBlack);
}

void DrawClosingScreen() {
  static constexpr toolkit::PlacedText kTexts[] = {
      {23, 7, "MAKE TWFILES.BBS - Version 2.2"},
      {21, 8, kNotice},
      {28, 9, kMakerName},
      {30, 10, "Free to use and share."},
      {11, 12, "Builds the file listings that the TARNWICK BBS shows its"},
      {11, 13, "callers, one file area at a time, and checks them against"},
      {11, 14, "the files on disk."},
      {28, 16, kMakerName},
      {31, 17, kAddress1},
      {25, 18, kAddress2},
      {6, 20, "Questions and reports: the sysop's own support board"},
  };
  toolkit::ClosingScreen(kTexts);
}

void EndWithRuntimeError(ListerState& st, int code) {
  st.runtimeError = code;
  platform::TellRuntimeError(code);  // the report on the screen names neither file nor reason
  platform::Halt(code);
}

void CheckIoResult(ListerState& st) {
  const int r = platform::IOResult();
  if (r != 0) EndWithRuntimeError(st, r);
}

void TellSysop(ListerState& st, std::string_view message) {
  if (st.unattended) {
    // The message without the key it waits for.
    return TellAreaFailure(st, message.substr(0, message.find(" - Press any key")));
  }
  platform::Console& con = Con();
  ClearWorkArea();
  con.GotoXY(1, 11);
  con.Write(message);
  con.ClrEol();
  con.Bell();
  toolkit::ReadPlainKey();
  ShowStatusLine(st);
  ClearWorkArea();
}

}  // namespace filelist
