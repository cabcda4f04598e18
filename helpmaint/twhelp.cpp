#include "helpmaint/twhelp.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "helpmaint/helpfile.h"
#include "helpmaint/helprecord.h"
#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/runtime.h"
#include "toolkit/lineeditor.h"
#include "toolkit/runstate.h"
#include "toolkit/screen.h"
#include "toolkit/sharedfile.h"

namespace helpmaint {
namespace {

// ---------------------------------------------------------------------------------------------
// The maker's texts.

constexpr std::string_view kMakerName = "Kestrel Point Software";
constexpr std::string_view kAddress1 = "P.O. Box 1187";
constexpr std::string_view kAddress2 = "Marlow Creek, OR 97999";
constexpr std::string_view kNotice = "(C) 1992-95 Kestrel Point Software";
constexpr std::string_view kRights = "All Rights Reserved";
constexpr std::string_view kSupportBbs =
    "Support BBS: The Kestrel's Nest, (503) 555-0142, 24 hours, 2400-14400";
constexpr std::string_view kPurpose[4] = {
    "TWHELP keeps TARNWICK.HLP, the help file of the BBS: one record",
    "of six lines for each help topic a caller can ask about. Page",
    "through the records, show any one, add the next topics and",
    "rewrite old ones; the BBS shows every change on its next call.",
};

// ---------------------------------------------------------------------------------------------
// Screen layout. Positions are columns and rows of the whole screen; below the title box all
// output goes to a window that begins at row 9, where the record editor's heading stands.

constexpr int kWinTop = 9;
constexpr int kWinBottom = 25;
using toolkit::colour::kBlack;
using toolkit::colour::kBlue;
using toolkit::colour::kWhite;
using toolkit::colour::kYellow;

// ---------------------------------------------------------------------------------------------
// The state of one run.

enum class EditMode { kAdd, kChange };

struct HelpMaintainer {
  platform::RecordFile helpFile;
  HelpFileAccess fileAccess = HelpFileAccess::kNone;
  int32_t currentPosition = 0;  // 1-based number of the record shown, 0 before the first
  HelpRecord recordBuffer{};
};

// How the line editor was left.
enum class LineEnd { kNext, kBack, kAbort };

using platform::Con;

// Cursor to a position of the whole screen while the record window is in force.
void At(int col, int row) {
  Con().GotoXY(col, row - kWinTop + 1);
}

void ClearRows(int from, int to) {
  for (int r = from; r <= to; ++r) {
    At(1, r);
    Con().ClrEol();
  }
}

// ---------------------------------------------------------------------------------------------

void ShowInsertState() {
  platform::Console& con = Con();
  const int x = con.WhereX();
  const int y = con.WhereY();
  At(1, 24);
  con.Write((con.KeyboardFlags() & 0x80) ? "Insert Active!" : "Insert Inactive!");
  con.ClrEol();
  con.GotoXY(x, y);
}

void ShowRecord(HelpMaintainer& st, int32_t index) {
  const int32_t count = HelpRecordCount(st.helpFile).value;
  if (count < 0 || index < 0 || index >= count) return;
  HelpRecord rec = st.recordBuffer;
  if (!ReadHelpRecord(st.helpFile, index, rec).value) return;
  st.recordBuffer = rec;
  const int32_t number = index + 1;
  ClearRows(9, 18);
  At(1, 11);
  platform::Console& con = Con();
  con.Write("Record Number [" + std::to_string(number) + " of " + std::to_string(count) +
            "]  - \"");
  con.Write(TopicTitle(number));
  con.Write("\"");
  con.WriteLn();
  con.WriteLn();
  for (const std::string& row : VisibleHelpRows(rec)) {
    Con().WriteGlyphs(row);
    con.WriteLn();
  }
  st.currentPosition = number;
}

// The one-line editor. The caller has shown text at the cursor; the cursor starts on its first
// character. Up leaves it only when canGoBack. ESC shows the record again and gives back the text
// as it was.
LineEnd EditHelpLine(HelpMaintainer& st, int maxLength, std::string& text, bool canGoBack) {
  platform::Console& con = Con();
  // Lines read from the file may hold any byte: written back, each shows as its glyph.
  toolkit::ConsoleLine line(con.WhereX(), con.WhereY(), /*glyphs=*/true);
  const toolkit::LinePolicy policy{
      .maxLength = static_cast<size_t>(maxLength),
      .lastColumnFree = true,
      .cursorKeys = true,
      .backspace = toolkit::Backspace::kAlwaysBlank,
      .upLeaves = canGoBack,
      .downLeaves = true,
  };
  toolkit::LineEditor editor(policy, line, text, 0);
  const toolkit::LineEnd end = toolkit::RunLineEditor(editor, ShowInsertState);
  if (end == toolkit::LineEnd::kEsc) {
    ClearRows(9, 18);
    ShowRecord(st, st.currentPosition - 1);
    ShowInsertState();
    return LineEnd::kAbort;
  }
  con.WriteLn();
  ShowInsertState();
  text = editor.text();
  return end == toolkit::LineEnd::kUp ? LineEnd::kBack : LineEnd::kNext;
}

// The number entry: at most four characters, upper-cased. ESC gives "\x1b", Enter on nothing
// gives "\r".
std::string ReadRecordNumber() {
  platform::Console& con = Con();
  toolkit::ConsoleLine line(con.WhereX(), con.WhereY());
  toolkit::LineEditor editor({.maxLength = 4, .upperCase = true}, line);
  if (toolkit::RunLineEditor(editor, ShowInsertState) == toolkit::LineEnd::kEsc) return "\x1b";
  con.WriteLn();
  ShowInsertState();
  return editor.text().empty() ? "\r" : editor.text();
}

// Edits record index (0-based) and writes it; false when the edit was left with ESC, the record
// to change could not be read or the file was full by the time the added record was written.
bool EditRecord(HelpMaintainer& st, int32_t index, EditMode mode) {
  platform::Console& con = Con();
  HelpRecord asRead{};  // change mode: the record as the edit began from it
  if (mode == EditMode::kChange) {
    if (const HelpIo<bool> read = ReadHelpRecord(st.helpFile, index, st.recordBuffer);
        !read.value) {
      if (read.error != 0) platform::RunError(read.error);
      con.Bell();  // the record went away under us
      return false;
    }
    asRead = st.recordBuffer;
    st.currentPosition = index + 1;
  } else {
    const HelpIo<int32_t> count = HelpRecordCount(st.helpFile);
    if (count.value < 0) platform::RunError(count.error);
    st.recordBuffer = HelpRecord{};
    st.currentPosition = count.value;
  }

  const int32_t number = index + 1;
  ClearRows(9, 18);
  At(1, 9);
  con.Write("Creating Record Number [" + std::to_string(number) + "]  - \"");
  con.Write(TopicTitle(number));
  con.Write("\"");
  At(1, 10);
  con.Write(R"(Enter 6 lines - Begin with ";" for blank line or "\" for no line - ESC to abort)");
  At(1, 11);
  con.Write("   [" + std::string(kHelpLineCapacity, '-') + "]");
  if (mode == EditMode::kChange) {
    for (int n = 1; n <= kHelpLinesPerRecord; ++n) {
      At(1, 11 + n);
      con.Write(std::to_string(n) + ": ");
      Con().WriteGlyphs(LineText(LineOf(st.recordBuffer, n)));
    }
  }

  int reached = 0;  // add mode: the last line given its number so far
  int editLine = 1;
  while (editLine <= kHelpLinesPerRecord) {
    HelpLine& line = LineOf(st.recordBuffer, editLine);
    if (mode == EditMode::kAdd && editLine > reached) {
      At(1, 11 + editLine);
      con.Write(std::to_string(editLine) + ": ");
      SetLineText(line, "");
      reached = editLine;
    } else {
      // A listed line, or in add mode one typed already and returned to: its text is kept.
      At(4, 11 + editLine);
    }
    std::string text = LineText(line);
    const LineEnd end = EditHelpLine(st, kHelpLineCapacity, text, editLine > 1);
    if (end == LineEnd::kAbort) return false;
    SetLineText(line, text);
    editLine = end == LineEnd::kBack ? editLine - 1 : editLine + 1;
  }

  int32_t target = index;
  if (mode == EditMode::kAdd) {
    // Appended at the end as it is then, should another maintainer have added meanwhile.
    const HelpIo<int32_t> added = AppendHelpRecord(st.helpFile, st.recordBuffer, kMaxHelpRecords);
    if (added.value < 0) {
      if (added.error != 0) platform::RunError(added.error);
      // Another node's add took the last place: the typed record is dropped, adding ends.
      At(1, 25);
      con.Write("Record " + std::to_string(number) + " was not added: another node added the " +
                std::to_string(kMaxHelpRecords) + "th record meanwhile.");
      con.ClrEol();
      con.Bell();
      ClearRows(9, 18);
      ShowRecord(st, st.currentPosition - 1);
      return false;
    }
    target = added.value;
  } else {
    const HelpIo<ChangeResult> changed =
        ChangeHelpRecord(st.helpFile, index, asRead, st.recordBuffer);
    switch (changed.value) {
      case ChangeResult::kWritten:
        break;
      case ChangeResult::kChangedElsewhere:
        // Another node's change is newer than what this edit began from: it stays.
        At(1, 25);
        con.Write("Record " + std::to_string(number) +
                  " was changed on another node meanwhile: that text is kept.");
        con.ClrEol();
        con.Bell();
        break;
      case ChangeResult::kGone:
        con.Bell();
        return true;
      case ChangeResult::kFailed:
        platform::RunError(changed.error);
    }
  }
  st.currentPosition = target + 1;
  ShowRecord(st, target);
  return true;
}

void AddRecords(HelpMaintainer& st) {
  platform::Console& con = Con();
  for (;;) {
    const HelpIo<int32_t> counted = HelpRecordCount(st.helpFile);
    if (counted.value < 0) platform::RunError(counted.error);
    const int32_t count = counted.value;
    if (count >= kMaxHelpRecords) {
      ClearRows(9, 18);
      At(24, 12);
      con.Write("The maximum number of records");
      At(29, 13);
      con.Write("are already written!");
      con.Bell();
      con.Delay(1000);
      ClearRows(9, 18);
      ShowRecord(st, st.currentPosition - 1);
      break;
    }
    if (!EditRecord(st, count, EditMode::kAdd)) break;
    con.Write("Add another help record? [y/n] ");
    bool another = false;
    for (;;) {
      const toolkit::LineKey k = toolkit::ReadLineKey();
      if (k.extended) continue;
      const int c = std::toupper(k.code);
      if (c == 'Y') {
        another = true;
        break;
      }
      if (c == 'N' || k.code == platform::key::kEsc) break;
    }
    if (!another) break;
  }
  con.GotoXY(1, con.WhereY());
  con.ClrEol();
}

void DrawMenu() {
  platform::Console& con = Con();
  ShowInsertState();
  At(8, 20);
  con.Write("<+> Next Help Record  <-> Previous Help Record  <A>dd Help Record");
  At(14, 21);
  con.Write("<G>et Help Record   <C>hange Help Record   <Q>uit");
  ClearRows(23, 23);
  At(31, 23);
  con.Write("Enter Selection: ");
  con.ClrEol();
}

int MenuKey() {
  for (;;) {
    const toolkit::LineKey k = toolkit::ReadLineKey();
    ShowInsertState();
    if (k.extended) continue;
    const int c = std::toupper(k.code);
    if (c == '+' || c == '-' || c == 'A' || c == 'C' || c == 'G' || c == 'Q' ||
        k.code == platform::key::kEsc)
      return c;
  }
}

// The number typed after a prompt on row 23, when it names a record; else a bell and nothing.
std::optional<int32_t> AskRecord(HelpMaintainer& st, std::string_view prompt) {
  platform::Console& con = Con();
  ClearRows(23, 23);
  At(28, 23);
  con.Write(prompt);
  const std::optional<int32_t> n = ParseRecordNumber(ReadRecordNumber());
  const int32_t count = HelpRecordCount(st.helpFile).value;
  if (!n || *n < 1 || *n > count) {
    con.Bell();
    return std::nullopt;
  }
  return *n - 1;
}

// Runs until Q or ESC.
void MainMenu(HelpMaintainer& st) {
  for (;;) {
    DrawMenu();
    const int c = MenuKey();
    switch (c) {
      case '+': {
        const int32_t count = HelpRecordCount(st.helpFile).value;
        ShowRecord(st, st.currentPosition < count ? st.currentPosition : 0);
        break;
      }
      case '-': {
        const int32_t count = HelpRecordCount(st.helpFile).value;
        const int32_t index = st.currentPosition - 2;
        ShowRecord(st, index < 0 ? count - 1 : index);
        break;
      }
      case 'A':
        if (st.fileAccess != HelpFileAccess::kReadWrite)
          Con().Bell();  // the file may only be read
        else
          AddRecords(st);
        break;
      case 'C':
        if (st.fileAccess != HelpFileAccess::kReadWrite) {
          Con().Bell();  // the file may only be read
        } else if (const auto index = AskRecord(st, "Revise which record: ")) {
          EditRecord(st, *index, EditMode::kChange);
        }
        break;
      case 'G':
        if (const auto index = AskRecord(st, "Display which record: ")) ShowRecord(st, *index);
        break;
      default:  // Q, ESC
        return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up, title and closing screens.

using toolkit::WriteAt;
using toolkit::WriteCentred;

// The logo: "HELP" in block letters inside a double frame. '#' is a full block, '^' an upper
// and '_' a lower half block.
constexpr std::string_view kLetters[5] = {
    "##    ##  ########  ##        #######  ", "##    ##  ##        ##        ##    ## ",
    "########  ######    ##        #######  ", "##    ##  ##        ##        ##       ",
    "##    ##  ########  ########  ##       ",
};

std::string Blocks(std::string_view pattern) {
  std::string s(pattern);
  for (char& c : s) {
    if (c == '#') c = static_cast<char>(0xDB);
  }
  return s;
}

// Waits for the pause after a logo step; a key ends the pauses (the logo is then finished at once).
bool Pause(bool skipping) {
  if (skipping) return true;
  // The cursor waits outside the picture, as at the end of the screen; left at the end of a
  // logo row it would make that row a prompt line of the plain stream.
  Con().GotoXY(1, 1);
  return Con().WaitForKey(kLogoStepMs);
}

void StartupScreen() {
  platform::Console& con = Con();
  con.TextColor(kWhite);
  toolkit::DrawFrame(14, 2, 67, 18);
  bool skipping = Pause(false);

  con.TextColor(kYellow);
  for (int i = 0; i < 5; ++i) WriteAt(22, 4 + i, Blocks(kLetters[i]));
  con.TextColor(kWhite);
  WriteAt(22, 10, std::string(38, static_cast<char>(0xDF)));
  skipping = Pause(skipping);

  WriteCentred(12, "T A R N W I C K");
  WriteCentred(14, "Help File Maintainer  -  Version 3.3");
  WriteCentred(16, "Six lines of help for every topic, on every node");
  skipping = Pause(skipping);

  WriteCentred(21, kMakerName);
  WriteCentred(22, kAddress1);
  WriteCentred(23, kAddress2);
  WriteCentred(24, kSupportBbs);
  con.GotoXY(1, 1);
  // The key that ends the screen is taken here, so that it does not also act on the menu.
  if (skipping || con.WaitForKey(kStartupWaitMs)) {
    if (con.ReadKey() == 0) con.ReadKey();
  }
}

void TitleBox() {
  platform::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kBlue);
  WriteAt(19, 1, toolkit::FrameTop(41));
  const std::string_view interior[5] = {"     - MAINTAIN TARNWICK HELP FILE -     ", kMakerName,
                                        kAddress1, kAddress2, kNotice};
  for (int i = 0; i < 5; ++i)
    WriteAt(19, 2 + i, toolkit::FrameSide(toolkit::Centred(interior[i], 41)));
  WriteAt(19, 7, toolkit::FrameBottom(41));
  con.TextBackground(kBlack);
}

void ClosingScreen() {
  static constexpr toolkit::PlacedText kTexts[] = {
      {19, 7, "MAINTAIN TARNWICK HELP FILE - Version 3.3"},
      {21, 8, kNotice},
      {28, 9, kMakerName},
      {30, 10, kRights},
      {11, 12, kPurpose[0]},
      {11, 13, kPurpose[1]},
      {11, 14, kPurpose[2]},
      {11, 15, kPurpose[3]},
      {28, 17, kMakerName},
      {31, 18, kAddress1},
      {25, 19, kAddress2},
      {7, 20, kSupportBbs},
  };
  toolkit::ClosingScreen(kTexts);
}

}  // namespace

std::optional<int32_t> ParseRecordNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int c = std::toupper(static_cast<unsigned char>(text[i]));
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

void Run(const std::vector<std::string>& /*args*/) {
  // The help file is closed on every way out, a Halt or a run-time error too.
  HelpMaintainer& st = toolkit::MakeRunState<HelpMaintainer>(
      [](HelpMaintainer& s) { toolkit::CloseQuietly(s.helpFile); });
  platform::Console& con = Con();
  con.SetCheckBreak(false);
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  con.TextColor(kWhite);
  con.TextBackground(kBlue);
  con.ClrScr();
  StartupScreen();
  con.TextColor(kWhite);
  con.TextBackground(kBlack);
  con.ClrScr();
  TitleBox();
  con.Window(1, kWinTop, platform::kScreenCols, kWinBottom);

  const HelpIo<HelpFileAccess> opened = OpenHelpFile(st.helpFile);
  st.fileAccess = opened.value;
  if (st.fileAccess == HelpFileAccess::kNone) {
    At(1, 12);
    con.Write(std::string(kHelpFileName) + " can be neither opened nor created (DOS error " +
              std::to_string(opened.error) + ")!");
    con.Bell();
    At(1, 24);
    platform::TellIoFailure();  // the reason behind the DOS error
    platform::Halt(0);
  }
  if (st.fileAccess == HelpFileAccess::kReadOnly) {
    At(1, 25);
    con.Write(std::string(kHelpFileName) +
              " is read-only: records can be shown, not added or changed.");
  }

  ShowRecord(st, st.currentPosition);
  MainMenu(st);
  toolkit::CloseQuietly(st.helpFile);
  ClosingScreen();
}

}  // namespace helpmaint
