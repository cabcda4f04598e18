/*
 * Edits one node record, either through command-line switches or through menus, and writes it back
 * to disk. Run sets up the shared NodeEditor state, opens the screen and sees to the node file
 * before it chooses between the two ways. With arguments, the switch rows change s.node directly
 * and a single write follows. Without them the record is read, and the main menu hands the same
 * state to the sub-screens that edit it. Those change the record in memory as answers come in and
 * write it once on leaving, if something changed.
 */
#include "nodecfg/twnodcfg.h"

#include <cstdio>
#include <functional>

#include "nodecfg/nodefile.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/input.h"
#include "toolkit/runstate.h"
#include "toolkit/text.h"

namespace nodecfg {

namespace {

using platform::Con;

// ---- Banner -------------------------------------------------------------------------------

constexpr auto kBanner = toolkit::ScrambleBanner(73, "Configures TWNODE.DAT for a BBS node",
                                                 "Version 1.00 for Linux", "TARNWICK Node Editor");

// ---- Command line -------------------------------------------------------------------------

std::optional<std::string> MinBaudSwitch(NodeRecord& node, const std::string& value) {
  // A negative result ends the switch with no message and the record untouched. The cast below
  // keeps the low 16 bits, so 70000 is passed on as 4464.
  const int32_t n = toolkit::TextToNumber(value);
  if (n < 0) return std::nullopt;
  node.setMinBaudRate(static_cast<uint16_t>(n));
  // The message shows what the record now holds.
  return "Minimum Baud Rate Required Changed To " + toolkit::IntToText(node.minBaudRate()) + "!";
}

// Takes the ratio for "/U". Text that is no number, or a negative one, gives no message and leaves
// the record alone. The record receives the parsed Real48 itself; the double serves just for the
// sign test and the message.
std::optional<std::string> UploadSwitch(NodeRecord& node, const std::string& value) {
  const std::optional<toolkit::Real48> real = toolkit::ParseReal(value);
  if (!real || real->ToDouble() < 0) return std::nullopt;
  node.setUploadCompensation(*real);
  // The largest double has 309 digits before the point, so with ".", three decimals and the
  // closing zero it takes 314 characters and fits.
  char text[400];
  std::snprintf(text, sizeof text, "%.3f", real->ToDouble());
  return std::string("Setting Upload Compensation To ") + text + " To 1.";
}

// Builds the table that ApplySwitches works through. The rows hold references to the node's bytes
// or to the node itself, so the record must outlive the returned vector. Applying a row changes
// the record in memory; the caller still has to write it.
std::vector<toolkit::SwitchRow> Switches(NodeRecord& node) {
  // An on/off pair is two rows on the same offset, one storing 0 and one storing 1, so "/C-" and
  // "/C+" need no handler of their own.
  auto FlagRow = [&](std::string_view key, int offset, uint8_t value, std::string_view message) {
    return toolkit::FlagSwitch(key, node.bytes(), offset, value, message);
  };
  return {
      {"/B", toolkit::SwitchTest::kPrefix,
       [&](const std::string& v) { return MinBaudSwitch(node, v); }},
      FlagRow("/C-", nodeoff::kPagePrompt, 0, "Page Bell Turned Off!"),
      FlagRow("/C+", nodeoff::kPagePrompt, 1, "Page Bell Turned On!"),
      FlagRow("/F-", nodeoff::kPromptNewUploads, 0, "New File Statistics Turned Off!"),
      FlagRow("/F+", nodeoff::kPromptNewUploads, 1, "New File Statistics Turned On!"),
      FlagRow("/L-", nodeoff::kPrinterOn, 0, "Printer Feature Is Turned Off!"),
      FlagRow("/L+", nodeoff::kPrinterOn, 1, "Printer Feature Is Turned On!"),
      FlagRow("/M-", nodeoff::kPromptNewMessages, 0, "Message Statistics Turned Off!"),
      FlagRow("/M+", nodeoff::kPromptNewMessages, 1, "Message Statistics Turned On!"),
      FlagRow("/S-", nodeoff::kSecondPassword, 0, "Second Password Not Required!"),
      FlagRow("/S+", nodeoff::kSecondPassword, 1, "Second Password Required!"),
      FlagRow("/P-", nodeoff::kPrivateBbs, 0, "Configured As Public BBS!"),
      FlagRow("/P+", nodeoff::kPrivateBbs, 1, "Configured As Private BBS!"),
      {"/U", toolkit::SwitchTest::kContains,
       [&](const std::string& v) { return UploadSwitch(node, v); }},
  };
}

// ---- Screen helpers -----------------------------------------------------------------------

// Writes a value and clears the rest of the line. A stored text may hold any byte: each is shown
// as its glyph, so a CR or LF in a modem string cannot move the cursor or scroll the box.
void ShowAt(int col, int row, std::string_view text) {
  // ClrEol works from where the text ended to the right edge of the window in force.
  // ShowModemValue relies on that edge to protect what stands beside a value.
  Con().GotoXY(col, row);
  Con().WriteGlyphs(text);
  Con().ClrEol();
}

// A label and a stored text after it, then the line end.
void LabelledLine(std::string_view label, std::string_view stored) {
  // The label is the program's own text and goes through Write; the stored part is written as
  // glyphs for the reason given at ShowAt.
  Con().Write(label);
  Con().WriteGlyphs(stored);
  Con().WriteLn();
}

// Any nonzero byte counts as "Yes", so a stored 255 reads the same as a stored 1.
const char* YesNo(uint8_t v) {
  return v ? "Yes" : "No";
}

// A failed write while the menus run: the sysop must not take the values on screen for saved.
void ReportWrite(bool written) {
  // The cursor position is saved first and put back at the end, because the menu that called goes
  // on from there. Row 11 is cleared after a good write too, which removes the message of an
  // earlier failure.
  platform::Console& con = Con();
  const int col = con.WhereX(), row = con.WhereY();
  con.GotoXY(1, 11);
  con.ClrEol();
  if (!written) {
    con.Write("TWNODE.DAT could not be written - the changes are not saved!");
    con.Bell();
  }
  con.GotoXY(col, row);
}

// Ends a sub-screen: closes its box and writes the record once when something changed.
void LeaveScreen(NodeEditor& s, toolkit::SubScreen& screen, bool changed) {
  // The box has to be closed before the report, or row 11 would be a row inside the box instead of
  // one on the screen behind it.
  screen.Close();
  if (changed) ReportWrite(WriteNodeRecord(s));
}

// ---- Command Line Usage ---------------------------------------------------------------------

void UsageScreen() {
  toolkit::SubScreen screen(1, 7, 80, 19, "Command Line Usage");
  platform::Console& con = Con();
  // The cursor starts in column 2, so the first line has no leading blank while the following
  // ones, starting in column 1, bring their own.
  con.GotoXY(2, 2);
  con.WriteLn("/B[x] = Minimum Baud Rate Required");
  con.WriteLn(" /C-   = Chat/Page Turned Off            /C+ = Chat/Page Turned On");
  con.WriteLn(" /F-   = File Statistics Turned Off      /F+ = File Statistics Turned On");
  con.WriteLn(" /L-   = Print Feature Off               /L+ = Print Feature On");
  con.WriteLn(" /M-   = Message Statistics Turned Off   /M+ = Message Statistics Turned On");
  con.WriteLn(" /P-   = Configure As Public BBS         /P+ = Configure As Private BBS");
  con.WriteLn(" /S-   = Second Password Not Required    /S+ = Second Password Required");
  con.WriteLn(" /U[x] = Upload Time Compensation....[x] = Time Ratio");
  con.WriteLn();
  toolkit::WaitWithPrompt("                      Press your favorite key to continue ");
  screen.Close();
}

// ---- Toggle Switches ------------------------------------------------------------------------

constexpr toolkit::ToggleRow kToggles[] = {
    {'A', "Printer On................: ", nodeoff::kPrinterOn, false},
    {'B', "Ansi/Graphics Available...: ", nodeoff::kAnsiGraphics, false},
    {'C', "Private BBS...............: ", nodeoff::kPrivateBbs, true},
    {'D', "Second Password Required..: ", nodeoff::kSecondPassword, true},
    {'E', "Prompt/Page On............: ", nodeoff::kPagePrompt, false},
    {'F', "Direct Screen Writes......: ", nodeoff::kDirectScreenWrites, true},
    {'G', "Prompt New Messages.......: ", nodeoff::kPromptNewMessages, true},
    {'H', "Prompt New Uploads........: ", nodeoff::kPromptNewUploads, true},
    {'I', "Color Monitor.............: ", nodeoff::kColorMonitor, true},
};
constexpr toolkit::ToggleScreenLayout kToggleLayout{13, 6, 67, 20, 35, 42, 12};

// RunToggleScreen flips the flags straight in the node's bytes. Its result decides whether the
// record is written, so leaving without a change does not touch the file.
void ToggleScreen(NodeEditor& s) {
  if (toolkit::RunToggleScreen(kToggleLayout, kToggles, s.node.bytes()))
    ReportWrite(WriteNodeRecord(s));
}

// ---- Modem Data -----------------------------------------------------------------------------

// The modem box interior, and the narrower window beside the IRQ list.
constexpr int kModemLeft = 2, kModemTop = 3, kModemRight = 77, kModemBottom = 19;
// Starting at screen column 2, the narrow window is 46 columns wide. A value in column 41 then has
// six columns, and the IRQ list in column 50 lies outside.
constexpr int kBesideIrqRight = 47;

// Shows a value of the modem screen; rows 7-14 are written in a window that ends before the IRQ
// list, so that clearing the line leaves the list alone.
void ShowModemValue(int col, int row, std::string_view text) {
  platform::Console& con = Con();
  // These are the rows of the IRQ list, 6 + 1 to 6 + 8. If the list moves, this test must move
  // with it.
  const bool narrow = row >= 7 && row <= 14;
  if (narrow) con.Window(kModemLeft, kModemTop, kBesideIrqRight, kModemBottom);
  ShowAt(col, row, text);
  // The full interior must be back in force before the next output, since the prompt and the IRQ
  // list reach beyond column 46.
  if (narrow) con.Window(kModemLeft, kModemTop, kModemRight, kModemBottom);
}

// Each value clears the rest of its row, so that a shorter value leaves no digits of a longer
// one behind (nothing stands right of the list).
void ShowIrqs(const NodeRecord& node) {
  // The IRQ label starts in column 50 and is 22 characters long, so the number belongs in column
  // 72.
  for (int line = 1; line <= 8; ++line) ShowAt(72, 6 + line, toolkit::IntToText(node.comIrq(line)));
}

// Asks for a value on the command row; the answer when confirmed.
std::optional<std::string> AskModem(const char* label, int maxLen, bool numeric) {
  // The same string carries the label in and the answer out. Numeric questions turn upper case off
  // and capitalize on; text questions do the reverse.
  std::string text = label;
  if (!toolkit::AskField(text, maxLen, 3, 16,
                         {.upperCase = !numeric, .numeric = numeric, .capitalize = numeric}))
    return std::nullopt;
  return text;
}

// Asks for a number in lo..hi; the number when confirmed and in range.
std::optional<int32_t> AskModemNumber(const char* label, int maxLen, int32_t lo, int32_t hi) {
  const std::optional<std::string> answer = AskModem(label, maxLen, true);
  if (!answer) return std::nullopt;
  // Checking the range here is what lets the callers cast to a byte or a 16-bit word without
  // losing digits. An answer outside lo..hi is dropped without a message, and the old value stays.
  const int32_t n = toolkit::TextToNumber(*answer);
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// Draws the stored values once, then loops on command keys. Each accepted answer goes into the
// record and is redrawn on its own row, so the rows drawn here and the row numbers in the switch
// below must agree.
void ModemScreen(NodeEditor& s) {
  toolkit::SubScreen screen(1, 2, 80, 20, "Modem Data");
  platform::Console& con = Con();
  NodeRecord& n = s.node;
  // Starting in column 3 replaces the two blanks that the later labels begin with. Each label thus
  // ends in column 40 and its value starts in column 41, the column ShowModemValue is given later.
  con.GotoXY(3, 2);
  con.WriteLn("<S> Serial Port No................. : " + toolkit::IntToText(n.serialPort()));
  con.WriteLn("  <B> Baud Rate...................... : " + toolkit::IntToText(n.baudRate()));
  LabelledLine("  <P> Pre-Initialization String...... : ", n.Str(nodestr::kPreInitString));
  con.WriteLn("  <I> Modem Initilization String..... : ");
  // The initialization string may be 56 characters long, too wide to stand beside its label, so it
  // gets row 6 to itself from column 7.
  LabelledLine("      ", n.Str(nodestr::kModemInitString));
  con.WriteLn(std::string("  <M> Modem - Error Correction Type.. : ") +
              YesNo(n.U8(nodeoff::kErrorCorrectingModem)));
  LabelledLine("  <E> Error Correction Message....... : ", n.Str(nodestr::kErrorCorrectionMessage));
  con.WriteLn(std::string("  <H> Hardware Data Flow Control..... : ") +
              (n.U8(nodeoff::kHardwareFlowOff) == 0 ? "On" : "Off"));
  con.WriteLn("  <A> Answer On What Ring............ : " +
              toolkit::IntToText(n.U8(nodeoff::kAnswerRing)));
  con.WriteLn(std::string("  <D> Display Result Messages........ : ") +
              YesNo(n.U8(nodeoff::kDisplayResultMessages)));
  con.WriteLn("  <C> Disconnect Delay............... : " +
              toolkit::IntToText(n.U8(nodeoff::kDisconnectDelay)));
  con.WriteLn("  <L> Break Length..(1000=1 Second).. : " + toolkit::IntToText(n.breakLength()));
  con.Write(std::string("  <U> Use High Speed Async Routines.. : ") +
            YesNo(n.U8(nodeoff::kHighSpeedAsync)));
  // Drawn after the left-hand values, in rows 7 to 14 beside them. "<3> Line COM3" for example
  // lands in row 9.
  for (int line = 1; line <= 8; ++line)
    toolkit::WriteAt(
        50, 6 + line,
        "<" + toolkit::IntToText(line) + "> Line COM" + toolkit::IntToText(line) + "... : IRQ");
  ShowIrqs(n);

  // Set by an accepted answer or a toggle, even when the new value equals the old one. Flipping a
  // flag twice therefore still causes a write on leaving.
  bool changed = false;
  // Flips a flag byte in the record and redraws its row. With onOffInverted a stored 0 is shown as
  // "On", because that field records that flow control is off.
  auto toggle = [&](int offset, int row, bool onOffInverted) {
    uint8_t v = n.U8(offset);
    toolkit::ToggleFlag(v);
    n.SetU8(offset, v);
    ShowModemValue(41, row, onOffInverted ? (v == 0 ? "On" : "Off") : YesNo(v));
    changed = true;
  };
  for (;;) {
    // Redrawn on each pass because AskModem puts its question on the same row. The text is 63
    // characters long, so the key is read in column 64.
    toolkit::WriteAt(1, 16, "  ENTER COMMAND - [S B P I M E H A D C L U 1 2 3 4 5 6 7 8 Q]? ");
    const char k = toolkit::ReadCommandKey(64, 16, toolkit::KeysOrEsc("SBPIMEHADCLU12345678Q"));
    if (toolkit::LeavesMenu(k)) break;
    switch (k) {
      case 'S':
        if (auto v = AskModemNumber("Serial Port [1..8]", 1, 1, 8)) {
          n.setSerialPort(static_cast<uint16_t>(*v));
          ShowModemValue(41, 2, toolkit::IntToText(*v));
          changed = true;
        }
        break;
      case 'B':
        // The upper bound is open here; the length limit of five characters holds the rate to
        // 99999. That exceeds 16 bits, so the value is passed on without a cast.
        if (auto v = AskModemNumber("Baud Rate", 5, 0, INT32_MAX)) {
          n.setBaudRate(*v);
          ShowModemValue(41, 3, toolkit::IntToText(*v));
          changed = true;
        }
        break;
      case 'P':
        if (auto v = AskModem("String", 6, false)) {
          n.SetStr(nodestr::kPreInitString, *v);
          // Text values are shown as read back from the record, not as typed, so the screen agrees
          // with what will be written.
          ShowModemValue(41, 4, n.Str(nodestr::kPreInitString));
          changed = true;
        }
        break;
      case 'I':
        if (auto v = AskModem("String", 56, false)) {
          n.SetStr(nodestr::kModemInitString, *v);
          ShowModemValue(7, 6, n.Str(nodestr::kModemInitString));
          changed = true;
        }
        break;
      case 'M':
        toggle(nodeoff::kErrorCorrectingModem, 7, false);
        break;
      case 'E':
        if (auto v = AskModem("Error Correction Message", 3, false)) {
          n.SetStr(nodestr::kErrorCorrectionMessage, *v);
          ShowModemValue(41, 8, n.Str(nodestr::kErrorCorrectionMessage));
          changed = true;
        }
        break;
      case 'H':
        toggle(nodeoff::kHardwareFlowOff, 9, true);
        break;
      case 'A':
        if (auto v = AskModemNumber("Ring Number [1..9]", 1, 1, 9)) {
          n.SetU8(nodeoff::kAnswerRing, static_cast<uint8_t>(*v));
          ShowModemValue(41, 10, toolkit::IntToText(*v));
          changed = true;
        }
        break;
      case 'D':
        toggle(nodeoff::kDisplayResultMessages, 11, false);
        break;
      case 'C':
        // Three digits can reach 999, but the field is one byte. Without the limit of 255 an
        // answer of 300 would be stored as 44.
        if (auto v = AskModemNumber("Disconnect Delay", 3, 0, 255)) {
          n.SetU8(nodeoff::kDisconnectDelay, static_cast<uint8_t>(*v));
          ShowModemValue(41, 12, toolkit::IntToText(*v));
          changed = true;
        }
        break;
      case 'L':
        if (auto v = AskModemNumber("Enter Break Len", 4, 0, 65535)) {
          n.setBreakLength(static_cast<uint16_t>(*v));
          ShowModemValue(41, 13, toolkit::IntToText(*v));
          changed = true;
        }
        break;
      case 'U':
        toggle(nodeoff::kHighSpeedAsync, 14, false);
        break;
      default:  // '1'..'8': the IRQ of that line
        // Just the digits arrive here, as the letters have their own cases and Q and Esc have left
        // the loop. The key gives the line number: '3' - '0' is 3, so COM3 is changed.
        if (auto v = AskModemNumber("IRQ [1..7]", 1, 1, 7)) {
          n.setComIrq(k - '0', static_cast<uint8_t>(*v));
          ShowIrqs(n);
          changed = true;
        }
        break;
    }
  }
  LeaveScreen(s, screen, changed);
}

// ---- File Paths -----------------------------------------------------------------------------

struct PathItem {
  // The first label lacks the two leading blanks, as PathsScreen starts it in column 3.
  const char* label;
  // Where the path lives in the record; its capacity limits what EnterPath accepts, the closing
  // "\" included.
  StrField field;
  int row;  // of the value
};

// The order must follow the command letters, since PathsScreen picks an entry by k - 'A'. The row
// numbers repeat where the drawing loop puts the values: a label and a value per entry from row 2
// on, so values fall on rows 3, 5, 7 and 9.
constexpr PathItem kPaths[] = {
    {"<A> Work Files Path", nodestr::kWorkFilesPath, 3},
    {"  <B> Display Files Path", nodestr::kDisplayFilesPath, 5},
    {"  <C> External Protocol Path", nodestr::kProtocolFilesPath, 7},
    {"  <D> Message Files Path", nodestr::kMessageFilesPath, 9},
};

// A path as the screen shows it: without its trailing "\".
std::string PathShown(const std::string& path) {
  // "C:\BBS\" is shown as "C:\BBS". The test for empty comes first because back() on an empty
  // string is undefined.
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

// Asks for a new directory; true when the field took it.
bool EnterPath(NodeRecord& node, const PathItem& item) {
  platform::Console& con = Con();
  // The question takes the place of the command prompt on row 11, which PathsScreen draws again
  // after the return.
  con.GotoXY(3, 11);
  con.ClrEol();
  con.Write("Path");
  con.Write(": ");
  std::string path;
  toolkit::EditLine(path, 28, toolkit::EditMode{.upperCase = true, .pathMode = true});
  // An empty answer means no change, so a stored path cannot be blanked from this screen.
  if (path.empty()) return false;
  // With its "\" the path must fit the field: cut, it would name another directory.
  if (toolkit::EnsureTrailingBackslash(path).size() > static_cast<size_t>(item.field.capacity)) {
    con.Bell();
    return false;
  }
  // The record is touched after CheckPath has accepted the directory; until then a refusal leaves
  // the old path in place.
  std::string dir = path;
  if (!toolkit::CheckPath(dir)) return false;
  node.SetStr(item.field, dir);
  ShowAt(7, item.row, PathShown(node.Str(item.field)));
  return true;
}

void PathsScreen(NodeEditor& s) {
  toolkit::SubScreen screen(15, 11, 65, 24, "File Paths");
  platform::Console& con = Con();
  con.GotoXY(3, 2);
  for (const PathItem& p : kPaths) {
    con.WriteLn(p.label);
    LabelledLine("      ", PathShown(s.node.Str(p.field)));
  }
  bool changed = false;
  for (;;) {
    // The key is read wherever the prompt leaves the cursor, so a longer prompt needs no new
    // column number.
    toolkit::WriteAt(1, 11, "  ENTER COMMAND - [A B C D Q]? ");
    const char k = toolkit::ReadCommandKey(con.WhereX(), con.WhereY(), toolkit::KeysOrEsc("ABCDQ"));
    if (toolkit::LeavesMenu(k)) break;
    if (EnterPath(s.node, kPaths[k - 'A'])) changed = true;
  }
  LeaveScreen(s, screen, changed);
}

// ---- Change Values --------------------------------------------------------------------------

void ValuesScreen(NodeEditor& s) {
  toolkit::SubScreen screen(20, 6, 61, 14, "Change Values");
  platform::Console& con = Con();
  NodeRecord& n = s.node;
  // The labels are 30 characters long from column 3, which puts the values in column 33, where
  // ShowAt rewrites them below.
  toolkit::WriteAt(3, 2, "<M> Minimum Baud Required...: " + toolkit::IntToText(n.minBaudRate()));
  toolkit::WriteAt(
      3, 3, "<N> Node Number.............: " + toolkit::IntToText(n.U8(nodeoff::kNodeNumber)));
  toolkit::WriteAt(3, 4,
                   "<P> Private Node Security...: " + toolkit::IntToText(n.privateNodeSecurity()));
  bool changed = false;
  // Returns nothing when the question was not confirmed. Otherwise the number comes back
  // unchecked, and each command below applies its own range.
  auto ask = [](const char* label, int maxLen) -> std::optional<int32_t> {
    std::string text = label;
    if (!toolkit::AskField(text, maxLen, 3, 6, {.numeric = true, .capitalize = true}))
      return std::nullopt;
    return toolkit::TextToNumber(text);
  };
  for (;;) {
    toolkit::WriteAt(3, 6, "ENTER COMMAND - [M N P Q]? ");
    // The questions are asked on this same row and can be longer than the prompt, so their remains
    // are cleared before the next key.
    con.ClrEol();
    const char k = toolkit::GetMenuKey(toolkit::KeysOrEsc("MNPQ"));
    if (toolkit::LeavesMenu(k)) break;
    if (k == 'M') {
      const auto v = ask("Minimum Baud Rate", 5);
      if (v && *v != -1) {
        n.setMinBaudRate(static_cast<uint16_t>(*v));
        ShowAt(33, 2, toolkit::IntToText(n.minBaudRate()));
        changed = true;
      }
    } else if (k == 'N') {
      const auto v = ask("Node Number [1..255]", 3);
      // The node number is stored in one byte. Three digits could give 256, which the cast would
      // turn into 0.
      if (v && *v >= 1 && *v <= 255) {
        n.SetU8(nodeoff::kNodeNumber, static_cast<uint8_t>(*v));
        ShowAt(33, 3, toolkit::IntToText(*v));
        changed = true;
      }
    } else {
      const auto v = ask("Node Security [0..9999]", 4);
      if (v && *v >= 0 && *v <= 9999) {
        n.setPrivateNodeSecurity(static_cast<int16_t>(*v));
        ShowAt(33, 4, toolkit::IntToText(*v));
        changed = true;
      }
    }
  }
  LeaveScreen(s, screen, changed);
}

// ---- Main menu ------------------------------------------------------------------------------

void MainMenu(NodeEditor& s) {
  static constexpr std::string_view kLines[] = {
      ">>>>>>>>>>  MAIN MENU <<<<<<<<<<<",
      "<D>... Display Command Line Usage    <T>.............. Toggle Switches",
      "<M>.......... Modem Configuration    <F>................... File Paths",
      "<C>................ Change Values    <Q>......................... Quit",
      "ENTER COMMAND - [D T M F C Q]? ",
  };
  // The editing entries capture s by reference, so all of them work on the one record. UsageScreen
  // needs no state and stands in the table as it is.
  const toolkit::MainMenuItem items[] = {
      {'D', "Display Command Line Usage", UsageScreen},
      {'T', "Toggle", [&] { ToggleScreen(s); }},
      {'M', "Modem Configuration", [&] { ModemScreen(s); }},
      {'F', "File Paths", [&] { PathsScreen(s); }},
      {'C', "Change", [&] { ValuesScreen(s); }},
  };
  toolkit::RunMainMenu(kLines, 32, 9, items);
}

}  // namespace

std::vector<std::string> BannerLines() {
  return kBanner.Build();
}

void Run(const std::vector<std::string>& args) {
  // The state comes first because the following steps work on it. The screen is open before
  // EnsureNodeFile runs.
  NodeEditor& s = toolkit::MakeRunState<NodeEditor>();
  TakeHomeDir(s);
  toolkit::OpenEditorScreen(BannerLines());
  EnsureNodeFile(s);
  if (!args.empty()) {
    // The rows change s.node one after another and the record is written once afterwards, so
    // several switches cost one write.
    toolkit::ApplySwitches(args, Switches(s.node));
    // Halt ends the run, so the two lines below are reached just when the write failed.
    if (WriteNodeRecord(s)) platform::Halt(0);
    platform::TellIoFailure();  // the screen says nothing of a failed write
    platform::Halt(1);
  }
  // The menus show and change what is in memory, so the record has to be read before MainMenu
  // draws anything.
  ReadNodeRecord(s);
  MainMenu(s);
  platform::Halt(0);
}

}  // namespace nodecfg
