// The top of the program: start-up, the loop over file areas and the end.
#include <algorithm>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/box.h"
#include "toolkit/runstate.h"
#include "toolkit/screen.h"

namespace filelist {
namespace {

using platform::Con;

// Exit procedure of the run, registered through MakeRunState. The listing is closed before
// anything is drawn, and the error line comes after the closing screen. After Leave has closed the
// listing, this second CloseListing finds nothing left to do.
void OnProgramExit(ListerState& st) {
  CloseListing(st);
  toolkit::DiscardBox();
  DrawClosingScreen();
  if (st.runtimeError != 0) Con().WriteLn("Runtime error " + std::to_string(st.runtimeError));
}

void ConversionPanel(const ListerState& st) {
  toolkit::WriteAt(70, 2, "File");
  toolkit::WriteAt(67, 3, "Description");
  toolkit::WriteAt(67, 4, "Conversion");
  toolkit::WriteAt(70, 5, st.sys.convertFileDescription() ? "Is On" : "Is Off");
}

}  // namespace

// Accepts "TW", six upper-case hex digits and ".$$$": "TW01AF3C.$$$" passes, while "TWFILES.$$$"
// has only 11 characters and fails, so FillListing tests for that name separately. The length test
// comes first and keeps the digit range inside the name.
bool IsWholeWriteTempName(std::string_view name) {
  if (name.size() != 12 || !name.starts_with("TW") || !name.ends_with(".$$$")) return false;
  return std::all_of(name.begin() + 2, name.begin() + 8,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

void RunFileLister(const DizOptions& diz) {
  ListerState& st = toolkit::MakeRunState<ListerState>(OnProgramExit);
  st.diz = diz;
  platform::Console& con = Con();
  con.SetCheckBreak(false);
  st.startDir = platform::dos::GetCurDir(0).value;
  con.Window(1, 1, 80, 25);
  con.TextColor(7);
  con.TextBackground(0);
  con.ClrScr();
  DrawTitleBox();
  // Has to come before the panel and the status line, which both show settings from st.sys.
  LoadRecords(st);
  ConversionPanel(st);
  CountFileAreas(st);
  ShowStatusLine(st);
  ClearWorkArea();

  for (;;) {
    st.appendMode = false;
    if (SelectFileArea(st) == 0) return;
    const std::string raw = st.listingDir;
    // The path is checked as SelectFileArea left it and normalized only afterwards, before
    // BuildListing joins it with the listing's name.
    if (const Step path = CheckAreaPath(st, raw); path.next == Step::Next::kEnd)
      platform::Halt(path.exitCode);
    st.listingDir = NormalizeDirPath(raw);
    if (const Step built = BuildListing(st); built.next == Step::Next::kEnd)
      platform::Halt(built.exitCode);
    con.GotoXY(1, 11);
    // Offered only after an append, since a new listing holds just entries made from the directory
    // in this pass.
    if (st.appendMode && HasRoomForCheck(st)) {
      ClearWorkArea();
      con.GotoXY(1, 11);
      con.Write("Would you like to check files against listing? [y/n]? ");
      con.ClrEol();
      // ESC counts as N here: the check is skipped and the next question still comes.
      const uint8_t k = PromptKey(st, "\x1BNY");
      con.WriteLn();
      if (k == 'Y') CheckListing(st);
    }
    ClearWorkArea();
    con.GotoXY(1, 11);
    con.Write("Do another? [y/n]? ");
    con.ClrEol();
    if (PromptKey(st, "\x1BNY") != 'Y') return;
  }
}

}  // namespace filelist
