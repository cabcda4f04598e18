/*
 * Edits one node record in memory, either through command-line switches or through menus, and
 * writes it back with WriteNodeRecord. Run prepares the shared NodeEditor and picks the path:
 * arguments go through the table built by Switches and lead to one write, while no arguments lead
 * to MainMenu. The toggle, modem and value screens are mostly tables of rows that toolkit runners
 * draw and edit directly in the record's bytes, returning whether something changed. The paths
 * screen runs its own loop. Each of these screens writes the record once, on leaving, and only
 * after a change.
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
using namespace nodefield;

// ---- Banner -------------------------------------------------------------------------------

constexpr auto kBanner = toolkit::ScrambleBanner(73, "Configures TWNODE.DAT for a BBS node",
                                                 "Version 1.00 for Linux", "TARNWICK Node Editor");

// ---- Command line -------------------------------------------------------------------------

std::optional<std::string> MinBaudSwitch(NodeRecord& node, const std::string& value) {
  // A negative number is refused before the record is touched: the empty result means no change
  // and no message.
  const int32_t n = toolkit::TextToNumber(value);
  if (n < 0) return std::nullopt;
  node.setMinBaudRate(static_cast<uint16_t>(n));
  // The message shows what the record now holds.
  return "Minimum Baud Rate Required Changed To " + toolkit::IntToText(node.minBaudRate()) + "!";
}

// Works like MinBaudSwitch: text that does not parse or a value below zero returns nothing and
// leaves the record as it was. The parsed real itself is stored; the double serves just the test
// and the message.
std::optional<std::string> UploadSwitch(NodeRecord& node, const std::string& value) {
  const std::optional<toolkit::Real48> real = toolkit::ParseReal(value);
  if (!real || real->ToDouble() < 0) return std::nullopt;
  node.setUploadCompensation(*real);
  // Room for any finite double in this format: the largest has 309 digits before the point, so
  // with the point and three decimals it takes 313 characters.
  char text[400];
  std::snprintf(text, sizeof text, "%.3f", real->ToDouble());
  // A value of 1.5 gives "Setting Upload Compensation To 1.500 To 1."
  return std::string("Setting Upload Compensation To ") + text + " To 1.";
}

// Builds the switch table for one run. The /B and /U rows keep a reference to node, so the table
// must not outlive the record; Run uses it up within a single statement.
std::vector<toolkit::SwitchRow> Switches(NodeRecord& node) {
  // Both rows of a pair name the same field and differ in the stored byte and the message: "-"
  // stores 0 and "+" stores 1. A new flag switch therefore needs two rows here and a line in
  // UsageScreen.
  auto FlagRow = [&](std::string_view key, const Field& flag, uint8_t value,
                     std::string_view message) {
    return toolkit::FlagSwitch(key, node.bytes(), flag, value, message);
  };
  return {
      {"/B", toolkit::SwitchTest::kPrefix,
       [&](const std::string& v) { return MinBaudSwitch(node, v); }},
      FlagRow("/C-", nodefield::kPagePrompt, 0, "Page Bell Turned Off!"),
      FlagRow("/C+", nodefield::kPagePrompt, 1, "Page Bell Turned On!"),
      FlagRow("/F-", nodefield::kPromptNewUploads, 0, "New File Statistics Turned Off!"),
      FlagRow("/F+", nodefield::kPromptNewUploads, 1, "New File Statistics Turned On!"),
      FlagRow("/L-", nodefield::kPrinterOn, 0, "Printer Feature Is Turned Off!"),
      FlagRow("/L+", nodefield::kPrinterOn, 1, "Printer Feature Is Turned On!"),
      FlagRow("/M-", nodefield::kPromptNewMessages, 0, "Message Statistics Turned Off!"),
      FlagRow("/M+", nodefield::kPromptNewMessages, 1, "Message Statistics Turned On!"),
      FlagRow("/S-", nodefield::kSecondPassword, 0, "Second Password Not Required!"),
      FlagRow("/S+", nodefield::kSecondPassword, 1, "Second Password Required!"),
      FlagRow("/P-", nodefield::kPrivateBbs, 0, "Configured As Public BBS!"),
      FlagRow("/P+", nodefield::kPrivateBbs, 1, "Configured As Private BBS!"),
      {"/U", toolkit::SwitchTest::kContains,
       [&](const std::string& v) { return UploadSwitch(node, v); }},
  };
}

// ---- Screen helpers -----------------------------------------------------------------------

// Writes a value and clears the rest of the line. A stored text may hold any byte: each is shown
// as its glyph, so a CR or LF in a modem string cannot move the cursor or scroll the box.
void ShowAt(int col, int row, std::string_view text) {
  Con().GotoXY(col, row);
  Con().WriteGlyphs(text);
  Con().ClrEol();
}

// A label and a stored text after it, then the line end.
void LabelledLine(std::string_view label, std::string_view stored) {
  Con().Write(label);
  Con().WriteGlyphs(stored);
  Con().WriteLn();
}

// A failed write while the menus run: the sysop must not take the values on screen for saved.
void ReportWrite(bool written) {
  platform::Console& con = Con();
  // The cursor is put back at the end, so a message on row 11 does not move the place where the
  // caller goes on writing.
  const int col = con.WhereX(), row = con.WhereY();
  con.GotoXY(1, 11);
  // The row is cleared after a good write too, which removes the failure message of an earlier
  // one.
  con.ClrEol();
  if (!written) {
    con.Write("TWNODE.DAT could not be written - the changes are not saved!");
    con.Bell();
  }
  con.GotoXY(col, row);
}

// Ends a sub-screen: closes its box and writes the record once when something changed.
void LeaveScreen(NodeEditor& s, toolkit::SubScreen& screen, bool changed) {
  // The box is closed before the write is reported. In the other order the failure message would
  // go into the box and vanish with it.
  screen.Close();
  if (changed) ReportWrite(WriteNodeRecord(s).ok());
}

// ---- Command Line Usage ---------------------------------------------------------------------

void UsageScreen() {
  toolkit::SubScreen screen(1, 7, 80, 19, "Command Line Usage");
  platform::Console& con = Con();
  // The first line starts at column 2 and has no leading space. The later lines start at column 1
  // with one space, so every switch has its slash in column 2.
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
    {'A', "Printer On................: ", nodefield::kPrinterOn, false},
    {'B', "Ansi/Graphics Available...: ", nodefield::kAnsiGraphics, false},
    {'C', "Private BBS...............: ", nodefield::kPrivateBbs, true},
    {'D', "Second Password Required..: ", nodefield::kSecondPassword, true},
    {'E', "Prompt/Page On............: ", nodefield::kPagePrompt, false},
    {'F', "Direct Screen Writes......: ", nodefield::kDirectScreenWrites, true},
    {'G', "Prompt New Messages.......: ", nodefield::kPromptNewMessages, true},
    {'H', "Prompt New Uploads........: ", nodefield::kPromptNewUploads, true},
    {'I', "Color Monitor.............: ", nodefield::kColorMonitor, true},
};
constexpr toolkit::ToggleScreenLayout kToggleLayout{13, 6, 67, 20, 35, 42, 12};

// The runner flips flags directly in the record's bytes, so by the time it returns true the record
// already holds the new values and just needs writing. There is no SubScreen here to close, hence
// no LeaveScreen.
void ToggleScreen(NodeEditor& s) {
  if (toolkit::RunToggleScreen(kToggleLayout, kToggles, s.node.bytes()))
    ReportWrite(WriteNodeRecord(s).ok());
}

// ---- Modem Data -----------------------------------------------------------------------------

// The modem box interior, and the narrower window beside the IRQ list.
constexpr int kModemLeft = 2, kModemTop = 3, kModemRight = 77, kModemBottom = 19;
// Columns 2 to 47 make a window 46 wide. A value at column 41 keeps six columns, enough for the
// five digits of a baud rate, and the IRQ list starts further right, at column 50 of the full
// window.
constexpr int kBesideIrqRight = 47;

using toolkit::ValueRow;
using toolkit::ValueShow;

// A row of the modem list: its text from column 1 (the first from column 3), its value at
// column 41 of the same row.
constexpr ValueRow ModemRow(char key, Field field, ValueShow shown, int row, std::string_view text,
                            std::string_view ask = {}, uint8_t maxLen = 0) {
  // The values follow the member order of ValueRow: key, field, display, text position and text,
  // value position, then question and input length. Rows shown as yes/no or on/off leave the last
  // two at their defaults, as they ask for no text. The text of row 2 has no leading blanks, so
  // starting it at column 3 lines its "<S>" up with the keys below.
  return {key, field, shown, row == 2 ? 3 : 1, row, text, 41, row, ask, maxLen};
}

// A line of the IRQ list on the right: "<1> Line COM1... : IRQ" and its value at column 72.
constexpr ValueRow IrqRow(int line, std::string_view text) {
  return {static_cast<char>('0' + line),
          kComIrq.Element(line - 1),
          ValueShow::kNumber,
          50,
          6 + line,
          text,
          72,
          6 + line,
          "IRQ [1..7]",
          1};
}

// Each key must be unique within the table, since it selects the row. The initialization string is
// written out in full because ModemRow puts text and value on one row: its text is on row 5, and
// up to 56 characters follow on row 6 from column 7 to column 62.
constexpr ValueRow kModemRows[] = {
    ModemRow('S', kSerialPort, ValueShow::kNumber, 2,
             "<S> Serial Port No................. : ", "Serial Port [1..8]", 1),
    ModemRow('B', kBaudRate, ValueShow::kNumber, 3,
             "  <B> Baud Rate...................... : ", "Baud Rate", 5),
    ModemRow('P', kPreInitString, ValueShow::kText, 4,
             "  <P> Pre-Initialization String...... : ", "String", 6),
    // The initialization string is shown on the row below its text.
    {'I', kModemInitString, ValueShow::kText, 1, 5, "  <I> Modem Initilization String..... : ", 7,
     6, "String", 56},
    ModemRow('M', kErrorCorrectingModem, ValueShow::kYesNo, 7,
             "  <M> Modem - Error Correction Type.. : "),
    ModemRow('E', kErrorCorrectionMessage, ValueShow::kText, 8,
             "  <E> Error Correction Message....... : ", "Error Correction Message", 3),
    ModemRow('H', kHardwareFlowOff, ValueShow::kOffWhenSet, 9,
             "  <H> Hardware Data Flow Control..... : "),
    ModemRow('A', kAnswerRing, ValueShow::kNumber, 10,
             "  <A> Answer On What Ring............ : ", "Ring Number [1..9]", 1),
    ModemRow('D', kDisplayResultMessages, ValueShow::kYesNo, 11,
             "  <D> Display Result Messages........ : "),
    ModemRow('C', kDisconnectDelay, ValueShow::kNumber, 12,
             "  <C> Disconnect Delay............... : ", "Disconnect Delay", 3),
    ModemRow('L', kBreakLength, ValueShow::kNumber, 13,
             "  <L> Break Length..(1000=1 Second).. : ", "Enter Break Len", 4),
    ModemRow('U', kHighSpeedAsync, ValueShow::kYesNo, 14,
             "  <U> Use High Speed Async Routines.. : "),
    IrqRow(1, "<1> Line COM1... : IRQ"),
    IrqRow(2, "<2> Line COM2... : IRQ"),
    IrqRow(3, "<3> Line COM3... : IRQ"),
    IrqRow(4, "<4> Line COM4... : IRQ"),
    IrqRow(5, "<5> Line COM5... : IRQ"),
    IrqRow(6, "<6> Line COM6... : IRQ"),
    IrqRow(7, "<7> Line COM7... : IRQ"),
    IrqRow(8, "<8> Line COM8... : IRQ"),
};

// The prompt spells out the keys of kModemRows plus Q by hand, so a row added to the table needs
// its key added here as well.
constexpr toolkit::ValueScreenLayout kModemLayout{
    1, 16, "  ENTER COMMAND - [S B P I M E H A D C L U 1 2 3 4 5 6 7 8 Q]? ", true, 3, 16};

// The values of the list on the left, rows 7-14, are written in a window that ends before the
// IRQ list, so that clearing the line leaves the list alone.
void ShowModemValue(const ValueRow& row, std::span<const uint8_t> record) {
  platform::Console& con = Con();
  // The error correction row (column 41, row 7) is narrow. The IRQ value beside it (column 72, row
  // 7) is not, nor is the initialization string on row 6, whose 56 characters would not fit in 46
  // columns.
  const bool narrow = row.valueCol < 50 && row.valueRow >= 7 && row.valueRow <= 14;
  if (narrow) con.Window(kModemLeft, kModemTop, kBesideIrqRight, kModemBottom);
  toolkit::ShowValue(row, record);
  // Both windows share their top left corner, so row and column numbers mean the same in either.
  // The full one must come back, or the next IRQ value at column 72 would lie outside the window.
  if (narrow) con.Window(kModemLeft, kModemTop, kModemRight, kModemBottom);
}

// Passes ShowModemValue as the drawing routine, so that values are shown through the narrow window
// where the IRQ list is beside them. The runner edits the record's bytes in place.
void ModemScreen(NodeEditor& s) {
  toolkit::SubScreen screen(1, 2, 80, 20, "Modem Data");
  const bool changed =
      toolkit::RunValueScreen(kModemLayout, kModemRows, s.node.bytes(), ShowModemValue);
  LeaveScreen(s, screen, changed);
}

// ---- File Paths -----------------------------------------------------------------------------

struct PathItem {
  const char* label;
  Field field;
  int row;  // of the value
};

// The order is part of the logic: PathsScreen turns a key into an index, so entry 0 must be A and
// entry 3 must be D. Labels and values alternate from row 2 on, which puts the values on rows 3,
// 5, 7 and 9.
constexpr PathItem kPaths[] = {
    {"<A> Work Files Path", nodefield::kWorkFilesPath, 3},
    {"  <B> Display Files Path", nodefield::kDisplayFilesPath, 5},
    {"  <C> External Protocol Path", nodefield::kProtocolFilesPath, 7},
    {"  <D> Message Files Path", nodefield::kMessageFilesPath, 9},
};

// A path as the screen shows it: without its trailing "\".
std::string PathShown(const std::string& path) {
  // Display only, the stored field keeps its backslash: "C:\BBS\" is shown as "C:\BBS". At most
  // one is removed, and an empty path stays empty.
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

// Asks for a new directory; true when the field took it.
bool EnterPath(NodeRecord& node, const PathItem& item) {
  platform::Console& con = Con();
  // The question takes the place of the command prompt on row 11; the loop in PathsScreen writes
  // the prompt again on its next turn.
  con.GotoXY(3, 11);
  con.ClrEol();
  con.Write("Path");
  con.Write(": ");
  std::string path;
  toolkit::EditLine(path, 28, toolkit::EditMode{.upperCase = true, .pathMode = true});
  // Empty input means the sysop changed nothing, so the old path stays and no write is due.
  if (path.empty()) return false;
  // With its "\" the path must fit the field: cut, it would name another directory.
  if (toolkit::EnsureTrailingBackslash(path).size() > static_cast<size_t>(item.field.capacity)) {
    // The length is tested with the backslash added: 28 typed characters without one need a field
    // of 29.
    con.Bell();
    return false;
  }
  // The field is set only after CheckPath has accepted the directory, so a refused path leaves
  // both the record and the screen as they were.
  std::string dir = path;
  if (!toolkit::CheckPath(dir)) return false;
  node.SetStr(item.field, dir);
  // Shows what the field now holds, not what was typed. Column 7 follows the six blanks that
  // PathsScreen writes before each path.
  ShowAt(7, item.row, PathShown(node.Str(item.field)));
  return true;
}

void PathsScreen(NodeEditor& s) {
  toolkit::SubScreen screen(15, 11, 65, 24, "File Paths");
  platform::Console& con = Con();
  // Just the first label lacks its two leading blanks, so it starts at column 3; WriteLn brings
  // the others to column 1.
  con.GotoXY(3, 2);
  for (const PathItem& p : kPaths) {
    con.WriteLn(p.label);
    LabelledLine("      ", PathShown(s.node.Str(p.field)));
  }
  bool changed = false;
  for (;;) {
    toolkit::WriteAt(1, 11, "  ENTER COMMAND - [A B C D Q]? ");
    const char k = toolkit::ReadCommandKey(con.WhereX(), con.WhereY(), toolkit::KeysOrEsc("ABCDQ"));
    if (toolkit::LeavesMenu(k)) break;
    // The index needs k to be A to D: Q and Esc must have left the loop above. 'C' gives index 2,
    // the protocol path. One accepted path is enough to set changed, and later refusals do not
    // clear it.
    if (EnterPath(s.node, kPaths[k - 'A'])) changed = true;
  }
  LeaveScreen(s, screen, changed);
}

// ---- Change Values --------------------------------------------------------------------------

constexpr ValueRow kValueRows[] = {
    {'M', kMinBaudRate, ValueShow::kNumber, 3, 2, "<M> Minimum Baud Required...: ", 33, 2,
     "Minimum Baud Rate", 5},
    {'N', kNodeNumber, ValueShow::kNumber, 3, 3, "<N> Node Number.............: ", 33, 3,
     "Node Number [1..255]", 3},
    {'P', kPrivateNodeSecurity, ValueShow::kNumber, 3, 4, "<P> Private Node Security...: ", 33, 4,
     "Node Security [0..9999]", 4},
};

// Keys typed ahead are not dropped on this screen.
constexpr toolkit::ValueScreenLayout kValuesLayout{3,     6, "ENTER COMMAND - [M N P Q]? ",
                                                   false, 3, 6};

// Uses the runner's own way of showing values, since nothing stands to the right of them here that
// clearing a line could damage.
void ValuesScreen(NodeEditor& s) {
  toolkit::SubScreen screen(20, 6, 61, 14, "Change Values");
  const bool changed = toolkit::RunValueScreen(kValuesLayout, kValueRows, s.node.bytes());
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
  // The actions refer to s, which outlives the menu. Q has no entry, as RunMainMenu itself handles
  // leaving. A new entry needs its text in kLines too, both in the menu and in the prompt.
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
  NodeEditor& s = toolkit::MakeRunState<NodeEditor>();
  // The home directory is taken before the node file is looked for, and the screen is opened
  // before anything that may need to report on it.
  TakeHomeDir(s);
  toolkit::OpenEditorScreen(BannerLines());
  EnsureNodeFile(s);
  if (!args.empty()) {
    toolkit::ApplySwitches(args, Switches(s.node));
    // Halt does not return, so the lines below run only after a failed write and the menus are
    // never reached with arguments.
    if (WriteNodeRecord(s).ok()) platform::Halt(0);
    platform::TellIoFailure();  // the screen says nothing of a failed write
    platform::Halt(1);
  }
  ReadNodeRecord(s);
  // Returns when the sysop quits. Nothing is written here, because each screen has already written
  // its own changes.
  MainMenu(s);
  platform::Halt(0);
}

}  // namespace nodecfg
