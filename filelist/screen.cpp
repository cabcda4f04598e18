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
#include "toolkit/lineeditor.h"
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

// Row 25 is written under a full-screen window, after which the caller's window and cursor are put
// back, so this may be called in the middle of a prompt or an edit. The window is restored before
// the cursor because x and y were read under it.
void ShowStatusLine(ListerState& st) {
  platform::Console& con = Con();
  const int x = con.WhereX(), y = con.WhereY();
  const int left = con.WindowLeft(), top = con.WindowTop(), right = con.WindowRight(),
            bottom = con.WindowBottom();
  con.Window(1, 1, 80, 25);
  con.GotoXY(1, 25);
  con.Write(con.InsertOn() ? "Insert Active!" : "Insert Inactive!");
  // "Insert Active!" is two characters shorter than "Insert Inactive!", so without this "e!" would
  // stay behind. It clears the rest of the row as well, which is why the three parts are written
  // from left to right.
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

// Clears rows 9 to 24 only, keeping the title box in rows 1 to 8 and the status line in row 25.
// The window is full-screen afterwards whatever it was before, and callers set the cursor
// themselves.
void ClearWorkArea() {
  platform::Console& con = Con();
  con.Window(1, 9, 80, 24);
  con.ClrScr();
  con.Window(1, 1, 80, 25);
}

// Waits until a key in `accepted` is pressed and returns it in upper case, so letters in
// `accepted` must be upper case: with "\x1BNY", a typed 'y' returns 'Y'. ESC is ignored unless it
// is listed. st.lastKey also takes plain keys that are turned down.
uint8_t PromptKey(ListerState& st, std::string_view accepted, bool refreshStatus) {
  for (;;) {
    const toolkit::LineKey key = toolkit::ReadLineKey();
    if (refreshStatus) ShowStatusLine(st);  // Ins flips the Insert state the line shows
    // The code of an extended key is no character and might equal an accepted letter. The skip
    // comes after the refresh because Ins is itself an extended key.
    if (key.extended) continue;
    const auto k = static_cast<uint8_t>(toolkit::UpCase(static_cast<char>(key.code)));
    st.lastKey = k;
    if (accepted.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

// Does not return: both branches halt, unattended with kExitAreaFailed and otherwise with 0. The
// code picks the file name, 1 to 3; clamping turns 0 into 1 and 7 into 3, so the blank first entry
// is never shown.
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
  // Drops keys typed ahead, which would otherwise dismiss the box before it is read.
  toolkit::FlushKeys();
  con.ReadKey();
  con.WriteLn();
  platform::TellIoFailure();  // the box names neither the reason nor the host file
  platform::Halt(0);
}

// Edits `initial` in place at the cursor. ESC gives back `initial` unchanged with the escape flag
// set, whatever was typed; the other two ends return the edited text.
TypedText EditText(ListerState& st, uint8_t maxLen, const std::string& initial, bool autoReturn) {
  platform::Console& con = Con();
  // Takes the cursor position before the text is written, so that it marks the column where the
  // text begins.
  toolkit::ConsoleLine line(con.WhereX(), con.WhereY());
  con.Write(initial);
  const toolkit::LinePolicy policy{
      .maxLength = maxLen,
      .lastColumnFree = true,
      .cursorKeys = true,
      .leaveWhenFull = autoReturn,
  };
  toolkit::LineEditor editor(policy, line, initial);
  switch (toolkit::RunLineEditor(editor, [&] { ShowStatusLine(st); })) {
    case toolkit::LineEnd::kEsc:
      return {initial, true};
    case toolkit::LineEnd::kEnter:
      if (!autoReturn) con.WriteLn();  // with automatic return the caller ends the line
      return {editor.text()};
    default:  // automatic return
      return {editor.text()};
  }
}

namespace {

constexpr std::string_view kMakerName = "The TARNWICK Tools Team";
constexpr std::string_view kAddress1 = "File listings for the";
constexpr std::string_view kAddress2 = "TARNWICK Bulletin Board System";
constexpr std::string_view kNotice = "(C) 2026 The TARNWICK Tools Team";

}  // namespace

// Fills rows 1 to 8, directly above the work area. Each side text is 43 characters wide to match
// the frame, and grey on black is set again at the end so that later output does not come out in
// the box's colours.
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

// Each entry is column, row and text. The columns are fixed numbers, not worked out by Centred as
// in the title box, so a text of another length needs its column changed by hand.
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

// The code is stored before halting because the exit procedure prints it from st.runtimeError.
// Callers count on this not returning: FillListing would otherwise go on to use a handle that was
// never opened.
void EndWithRuntimeError(ListerState& st, int code) {
  st.runtimeError = code;
  platform::TellRuntimeError(code);  // the report on the screen names neither file nor reason
  platform::Halt(code);
}

void CheckIoResult(ListerState& st) {
  // Reading IOResult also clears it, as in Pascal, so the value is kept for both the test and the
  // report.
  const int r = platform::IOResult();
  if (r != 0) EndWithRuntimeError(st, r);
}

// Shows a message and waits for a key, or in an unattended run reports it as a failure of the area
// without waiting. Messages should keep the wording " - Press any key", where the unattended
// report is cut; a message without it is reported whole.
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
