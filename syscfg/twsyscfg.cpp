/*
 * Edits the system record of a bulletin board, either from command-line switches or through menu
 * screens. Run puts up the banner, makes sure the file exists, and then takes one of two ways:
 * with arguments it applies the switches, writes the record and ends; without them it shows the
 * main menu. The screens share one SystemEditor and change its record in memory, and a screen that
 * was changed writes the record when it is left. Writes go through EndUnlessWritten, so a failed
 * one ends the program instead of returning to the menu.
 */
#include "syscfg/twsyscfg.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/console/console.h"
#include "platform/runtime.h"
#include "syscfg/sysfile.h"
#include "toolkit/cfgeditor.h"
#include "toolkit/input.h"
#include "toolkit/lineeditor.h"
#include "toolkit/runstate.h"
#include "toolkit/text.h"

namespace syscfg {
namespace {

using platform::Con;
using namespace sysfield;

// ---- Banner ---------------------------------------------------------------------------------

constexpr auto kBanner =
    toolkit::ScrambleBanner(0x5B, "TARNWICK System Configuration Editor", "Version 1.00 for Linux",
                            "TARNWICK BBS Utilities");

// ---- Command line ---------------------------------------------------------------------------

// A number switch: the key anywhere in the argument, the number from its third character on.
// The 16-bit field keeps the number's low 16 bits; the message shows what was stored.
toolkit::SwitchRow NumberRow(SystemRecord& rec, std::string_view key, const Field& field,
                             int32_t min, std::string_view before, std::string_view after) {
  // The lambda keeps copies of the field and the string views but refers to rec, so the record
  // must outlive the row. The views point at their text without owning it; the callers here pass
  // literals.
  return {key, toolkit::SwitchTest::kContains,
          [=, &rec](const std::string& value) -> std::optional<std::string> {
            const int32_t n = toolkit::TextToNumber(value);
            // A number below the minimum stores nothing and gives no message: "/T0" is dropped
            // because /T starts at 1, while "/O0" is valid.
            if (n < min) return std::nullopt;
            rec.SetNumber(field, n);
            // Read back after storing, since the field may hold something else than n: 70000 is
            // reported as 4464.
            const int32_t stored = rec.Number(field);
            return std::string(before) + toolkit::IntToText(stored) + std::string(after);
          }};
}

// Builds the table for ApplySwitches. The rows write straight into rec while they are applied, and
// saving the record afterwards is up to the caller.
std::vector<toolkit::SwitchRow> Switches(SystemRecord& rec) {
  // A flag switch: "/X-" or "/X+" as the whole argument.
  auto FlagRow = [&](std::string_view key, const Field& flag, uint8_t value,
                     std::string_view message) {
    return toolkit::FlagSwitch(key, rec.bytes(), flag, value, message);
  };
  // A flag row exists for each direction, so "/B-" and "/B+" carry their own value and message.
  // Among the numbers, /O and /V accept 0, whereas /L and /T need at least 1.
  return {
      FlagRow("/B-", kRequireBirthdate, 0, "Setting New User Birthdate Requirement Off!"),
      FlagRow("/B+", kRequireBirthdate, 1, "Setting New User Birthdate Requirement On!"),
      FlagRow("/D-", kDoorReturnPassword, 0, "Setting Door Return Password Requirement Off!"),
      FlagRow("/D+", kDoorReturnPassword, 1, "Setting Door Return Password Requirement On!"),
      FlagRow("/F-", kTestFilesOnBoot, 0, "Setting Boot Up Tests Off!"),
      FlagRow("/F+", kTestFilesOnBoot, 1, "Setting Boot Up Tests On!"),
      NumberRow(rec, "/O", kDailyLogonLimit, 0, "Setting Daily Log Ons To ", " Per Day!"),
      NumberRow(rec, "/L", kLogonTimeLimit, 1, "Setting Log On Limit At ", " Minutes!"),
      FlagRow("/P-", kNewUserDefaultProtocol, 0,
              "New User Default File Transfer Protocol Feature Turned Off!"),
      FlagRow("/P+", kNewUserDefaultProtocol, 1,
              "New User Default File Transfer Protocol Feature Turned On!"),
      FlagRow("/S-", kScanAllConferences, 0, "Set To Scan Only Queued Msg Conferences!"),
      FlagRow("/S+", kScanAllConferences, 1, "Set To Scan All Msg Conferences!"),
      NumberRow(rec, "/T", kDailyTimeLimit, 1, "Setting Daily Time Limit At ", " Minutes!"),
      NumberRow(rec, "/V", kRatioViolationSecurity, 0, "Setting U/L Ratio Violation Security To ",
                "!"),
  };
}

// ---- Screen helpers -------------------------------------------------------------------------

// Leaves a sub-screen: closes its box and writes the record once when anything was changed.
void Leave(SystemEditor& s, toolkit::SubScreen& screen, bool changed) {
  // Closed before the write, so that the message of a failed write comes up on the main screen and
  // not inside the box.
  screen.Close();
  if (changed) EndUnlessWritten(WriteSystemRecord(s));
}

// ---- Command Line Useage ----------------------------------------------------------------------

void UsageScreen() {
  // The box covers rows 8 to 22, which leaves 13 rows inside. The text uses them up exactly: the
  // first line on row 2, ten more on rows 3 to 12 and the prompt on row 13.
  toolkit::SubScreen screen(1, 8, 80, 22, "Command Line Useage");
  static constexpr std::string_view kLines[] = {
      " /O[x] = Daily Log On Limit..................[x] = Amount of Log Ons",
      " /T[x] = Daily Time Limit....................[x] = Number Of Minutes",
      " /V[x] = U/D Ratio Violation Security........[x] = Altered Security Level",
      "",
      "   /B- = NU Birthdate Not Required           /B+ = NU Birthdate Required",
      "   /D- = Unrequired Door Return Password     /D+ = Require Door Password",
      "   /F- = Test Files Upon Boot Turned Off     /F+ = Test Files Upon Boot",
      "   /P- = NU Default Procotol Off             /P+ = NU Default Procotol On",
      "   /S- = Scan Queued Msg Conferences Only    /S+ = Scan All Msg Conferences",
      "",
  };
  // Starts at column 2, the column where the leading space puts the other lines with [x].
  toolkit::WriteAt(2, 2, "/L[x] = Log On Time Limit...................[x] = Number Of Minutes");
  Con().WriteLn();
  for (std::string_view line : kLines) Con().WriteLn(line);
  // The last row of the box: no line end, so that nothing scrolls.
  toolkit::WaitWithPrompt("                      Press you favorite key to continue ");
  screen.Close();
}

// ---- Toggle Switches --------------------------------------------------------------------------

constexpr toolkit::ToggleRow kToggles[] = {
    {'A', "U.S. Phone Format............: ", kUsPhoneFormat, true},
    {'B', "Convert File Description.....: ", kConvertFileDescription, false},
    {'C', "Uploaded By Description......: ", kUploadedByDescription, true},
    {'D', "Password Failure Comment.....: ", kPasswordFailureComment, true},
    {'E', "New User Default Protocol....: ", kNewUserDefaultProtocol, true},
    {'F', "Require New User Birthdate...: ", kRequireBirthdate, true},
    {'G', "Scan All Msg Conferences.....: ", kScanAllConferences, true},
    {'H', "Comprehensive Upload Search..: ", kComprehensiveUploadSearch, false},
    {'I', "Test Files Upon Boot.........: ", kTestFilesOnBoot, true},
    {'J', "Door Return Password........ : ", kDoorReturnPassword, false},
    {'K', "Search CD Rom Area TWFILES.. : ", kSearchCdRomListings, false},
    {'L', "RIP Graphics................ : ", kRipGraphics, true},
    {'M', "Use International Characters : ", kInternationalChars, true},
};

// A box from (13,6) to (67,24), values at column 38, and the command key read at column 50 of row
// 16. Column 38 follows from the rows: they start at column 3, the "<A> " takes 4 characters and
// the label 31, and 3 + 4 + 31 = 38. Longer labels would need a new value here.
constexpr toolkit::ToggleScreenLayout kToggleLayout{13, 6, 67, 24, 38, 50, 16};

void ToggleScreen(SystemEditor& s) {
  // The toggles change the record's bytes directly. The result tells whether anything was pressed,
  // so a flag switched there and back still leads to a write.
  if (toolkit::RunToggleScreen(kToggleLayout, kToggles, s.record.bytes()))
    EndUnlessWritten(WriteSystemRecord(s));
}

// ---- Numeric Values ---------------------------------------------------------------------------

struct NumberItem {
  char key;
  std::string_view label;   // on the screen
  std::string_view prompt;  // for EnterNumber
  // Digits the prompt accepts, a limit that comes before the field's range: with 4, typing 65535
  // enters 6553.
  uint8_t maxLen;
  Field field;  // what it takes: the field's range
};

// The letters must run from A without gaps, because NumericScreen turns the key into an index into
// this table and into a screen row. A new item also needs its letter in the command prompt and the
// key list there.
constexpr NumberItem kNumbers[] = {
    {'A', "Caller Number.............: ", "Enter Number of Callers", 9, kCallerNumber},
    {'B', "Number Of Calls Today.....: ", "Enter Number of Calls Today", 3, kCallsToday},
    {'C', "Messages Today............: ", "Enter Number of Msgs Today", 3, kMessagesToday},
    {'D', "Uploads Today.............: ", "Enter Number of Uploads Today", 3, kUploadsToday},
    {'E', "Downloads Today...........: ", "Enter Number of Downloads Today", 3, kDownloadsToday},
    {'F', "Daily Time Limit..........: ", "Enter Daily Time Limit", 3, kDailyTimeLimit},
    {'G', "Daily Log On Limit........: ", "Enter Daily Log On Limit", 3, kDailyLogonLimit},
    {'H', "Log On Time Limit.........: ", "Enter Log On Time Limit", 3, kLogonTimeLimit},
    {'I', "New User Security Level...: ", "Enter New User Security Level", 3, kNewUserSecurity},
    {'J', "New User 1st Day Time.....: ", "Enter New User Time Limit", 3, kNewUserFirstDayTime},
    {'K', "# File Description Lines. : ", "Enter # Of File Description Lines", 1,
     kFileDescriptionLines},
    {'L', "Maximum Amount Of Users...: ", "Enter Maximum Amount Of Users", 4, kMaxUsers},
    {'M', "Number Of Nodes...........: ", "Enter Number Of Nodes", 3, kNumberOfNodes},
    {'N', "No Keystroke Time Limit...: ", "No Keystroke Time Limit [3..9]", 1, kNoKeyTimeLimit},
    {'O', "D/L Ratio Violation Sec...: ", "D/L Ratio Violation Security", 4,
     kRatioViolationSecurity},
    {'P', "Upload Disk Requirement.. : ", "Upload K Disk Space Requirement", 4, kUploadDiskSpace},
};

void ShowNumberItem(const SystemRecord& rec, const NumberItem& item) {
  // The field is recognized by its offset in the record; this one is shown in kilobytes, so 2048
  // appears as "2048K".
  if (item.field.offset == kUploadDiskSpace.offset) {
    Con().Write(toolkit::IntToText(rec.Number(item.field)) + "K");
    // Wipes what is left of a longer old value, and the line end after it puts the cursor where
    // the next item of the list is written.
    Con().ClrEol();
    Con().WriteLn();
  } else {
    toolkit::ShowNumber(rec.Number(item.field));
  }
}

void NumericScreen(SystemEditor& s) {
  SystemRecord& rec = s.record;
  toolkit::SubScreen screen(8, 3, 72, 24, "Numeric Values");
  bool changed = false;
  for (size_t i = 0; i < std::size(kNumbers); ++i) {
    // The cursor is placed for the first item only. The others follow from the line end that
    // ShowNumberItem leaves behind.
    if (i == 0) Con().GotoXY(3, 2);
    Con().Write(toolkit::ItemText(kNumbers[i].key, kNumbers[i].label, i == 0));
    ShowNumberItem(rec, kNumbers[i]);
  }
  for (;;) {
    // Drops keys typed ahead, so that one left over from the previous prompt is not taken as a
    // command.
    toolkit::FlushKeys();
    toolkit::WriteAt(1, 19, "  ENTER COMMAND - [A B C D E F G H I J K L M N O P Q]? ");
    // The prompt is 55 characters long, so the key goes to column 56. The rest of the row is
    // cleared because EnterNumber used the same row for its own prompt.
    Con().GotoXY(56, 19);
    Con().ClrEol();
    const char k = toolkit::GetMenuKey(toolkit::KeysOrEsc("ABCDEFGHIJKLMNOPQ"));
    if (toolkit::LeavesMenu(k)) break;
    // Q and Escape have left the loop above, so the remaining letters A to P give 0 to 15, one for
    // each table entry.
    const int index = k - 'A';
    const NumberItem& item = kNumbers[index];
    // Stays -1 when the prompt is cancelled, a value the range check below turns away, so the
    // field keeps what it had.
    int32_t n = -1;
    // Set before the range check, so an entry that is then refused still causes a write of the
    // unchanged record on leaving.
    if (toolkit::EnterNumber(n, item.prompt, item.maxLen, 19)) changed = true;
    if (item.field.Takes(n)) rec.SetNumber(item.field, n);
    // Redrawn after a refused entry too, from the record and not from n, so the screen shows what
    // is stored. Item A is on row 2.
    Con().GotoXY(35, 2 + index);
    ShowNumberItem(rec, item);
  }
  Leave(s, screen, changed);
}

// ---- Sysop Data -------------------------------------------------------------------------------

constexpr int kPasswordLength = 28;

// Shows a text from the record, control bytes of a damaged record as glyphs, so the box keeps
// its layout.
void ShowText(int row, std::string_view text) {
  // Column 30 is where the values begin: the label starts at column 3 and takes 27 characters.
  // Clearing to the end of the line afterwards removes the tail of a longer old text.
  Con().GotoXY(30, row);
  Con().WriteGlyphs(text);
  Con().ClrEol();
}

void ShowSysopName(const SystemRecord& rec) {
  const std::string name = rec.Str(sysfield::kSysopName);
  // The replacement affects the display alone; the record keeps the name that marks it as
  // unconfigured.
  ShowText(2, name == bbsdata::kUnconfiguredSysopName ? std::string("Unconfigured") : name);
}

// Stores a new password scrambled. The bytes after it in the field are cleared, so that a shorter
// password does not leave the end of the old one in the file.
void StorePassword(SystemRecord& rec, std::string_view plain) {
  std::string scrambled = bbsdata::ScrambleText(plain);
  const Field f = sysfield::kDropToDosPassword;
  auto& bytes = rec.bytes();
  // The 1 skips the length byte in front of the text. Clearing has to come before SetStr, or it
  // would wipe out the new password.
  std::fill(bytes.begin() + f.offset + 1, bytes.begin() + f.offset + 1 + f.capacity, uint8_t{0});
  rec.SetStr(f, scrambled);
  std::fill(scrambled.begin(), scrambled.end(), '\0');
}

// The password line editor: as the toolkit's text entry, but every character is echoed as "*".
bool ReadHiddenLine(std::string& text, uint8_t maxLen) {
  toolkit::FlushKeys();
  toolkit::ConsoleLine line(Con().WhereX(), Con().WhereY());
  toolkit::LineEditor editor({.maxLength = maxLen, .masked = true}, line);
  // Any ending other than Enter, Escape for instance, throws the input away and leaves the
  // caller's text untouched.
  if (toolkit::RunLineEditor(editor) != toolkit::LineEnd::kEnter) {
    editor.Clear();
    return false;
  }
  text = editor.TakeText();
  return true;
}

// Asks for the drop-to-DOS password at (col, row) like a text field with capitalized words; the
// typed text never reaches the screen (the question shows one "*" per character). On true the
// password is stored scrambled.
bool AskPassword(SystemRecord& rec, int col, int row) {
  Con().GotoXY(col, row);
  Con().Write("Enter Drop To DOS Password: ");
  Con().ClrEol();
  std::string typed;
  const bool entered = ReadHiddenLine(typed, kPasswordLength);
  // A password of nothing but spaces becomes empty here, so no question is asked and the old one
  // stays.
  std::string text = toolkit::Trim(typed);
  std::fill(typed.begin(), typed.end(), '\0');
  bool confirmed = false;
  if (entered && !text.empty()) {
    // Done before the question and the storing, so the stars count the text that is really kept:
    // "mr smith" is stored as "Mr Smith".
    toolkit::CapitalizeWords(text);
    Con().GotoXY(col, row);
    Con().Write(std::string(text.size(), '*') + ", correct? [y/n] ");
    Con().ClrEol();
    const uint8_t k = toolkit::ReadPlainKey();
    // Enter or any other key counts as no, and the record is left as it was.
    confirmed = (k == 'y' || k == 'Y');
    if (confirmed) StorePassword(rec, text);
  }
  std::fill(text.begin(), text.end(), '\0');  // no plain copy stays behind in memory
  return confirmed;
}

void SysopScreen(SystemEditor& s) {
  SystemRecord& rec = s.record;
  toolkit::SubScreen screen(8, 14, 72, 24, "Sysop Data");
  bool changed = false;
  toolkit::WriteAt(3, 2, "<A> Sysop's Name.........: ");
  ShowSysopName(rec);
  toolkit::WriteAt(1, 3, "  <B> Sysop's User Name....: ");
  ShowText(3, rec.Str(sysfield::kSysopUserName));
  toolkit::WriteAt(1, 4, "  <C> Drop To DOS Password.: ");
  // A fixed 28 stars whatever is stored, so the length of the password does not show and the row
  // needs no redraw after a change.
  ShowText(4, std::string(kPasswordLength, '*'));
  toolkit::WriteAt(1, 5, "  <D> BBS Starting Date....: ");
  ShowText(5, rec.Str(sysfield::kBbsStartDate));
  toolkit::WriteAt(1, 6, "  <E> Sysop Security Level.: ");
  Con().GotoXY(30, 6);
  toolkit::ShowNumber(rec.Number(sysfield::kSysopSecurity));
  for (;;) {
    toolkit::FlushKeys();
    toolkit::WriteAt(1, 8, "  ENTER COMMAND - [A B C D E Q]? ");
    // The prompt takes 33 characters, which puts the key at column 34.
    const char k = toolkit::ReadCommandKey(34, 8, toolkit::KeysOrEsc("ABCDEQ"));
    if (toolkit::LeavesMenu(k)) break;
    switch (k) {
      case 'A':
      case 'B':
      case 'D': {
        const Field field = k == 'A'   ? sysfield::kSysopName
                            : k == 'B' ? sysfield::kSysopUserName
                                       : sysfield::kBbsStartDate;
        // Goes in as the prompt and comes back holding the answer, which is why the same variable
        // is stored below.
        std::string text = k == 'A'   ? "Sysop Name"
                           : k == 'B' ? "Sysop User Name"
                                      : "BBS Starting Date";
        // The field's capacity limits the typing, so the answer fits the field. False means
        // cancelled or not confirmed, and then neither the record nor the changed flag is touched.
        if (toolkit::AskField(text, static_cast<uint8_t>(field.capacity), 3, 8,
                              {.capitalize = true})) {
          rec.SetStr(field, text);
          // The name needs its own display, since a typed "not" becomes the text that stands for
          // an unconfigured name.
          if (k == 'A')
            ShowSysopName(rec);
          else
            ShowText(k == 'B' ? 3 : 5, rec.Str(field));
          changed = true;
        }
        break;
      }
      case 'C':
        if (AskPassword(rec, 3, 8)) changed = true;
        break;
      case 'E': {
        int32_t n = -1;
        if (toolkit::EnterNumber(n, "Enter Sysop Security Level", 4, 8)) changed = true;
        // Accepts numbers from 0 up; a cancelled prompt leaves -1 and an entry of -3 stays
        // negative, so both keep the old level.
        if (n >= 0) rec.SetNumber(sysfield::kSysopSecurity, n);
        Con().GotoXY(30, 6);
        toolkit::ShowNumber(rec.Number(sysfield::kSysopSecurity));
        break;
      }
    }
  }
  Leave(s, screen, changed);
}

// ---- Main menu ------------------------------------------------------------------------------

void MainMenu(SystemEditor& s) {
  static constexpr std::string_view kLines[] = {
      ">>>>>>>>  MAIN MENU <<<<<<<<",
      "<D>... Display Command Line Useage    <N>... Numeric Values",
      "<S>... Sysop Data                     <T>... Toggle Switches",
      "<Q>... Quit",
      "ENTER COMMAND - [D N S T Q]? ",
  };
  // The lambdas hold s by reference, so the screens work on the same record one after another. The
  // usage screen needs no record and is passed directly.
  const toolkit::MainMenuItem items[] = {
      {'D', "Display Command Line Useage", UsageScreen},
      {'N', "Numeric Values", [&] { NumericScreen(s); }},
      {'S', "Sysop Data", [&] { SysopScreen(s); }},
      {'T', "Toggle", [&] { ToggleScreen(s); }},
  };
  // The command key is read at column 30 of row 9: the five lines fill rows 5 to 9 below the
  // banner, and the last one is 29 characters long.
  toolkit::RunMainMenu(kLines, 30, 9, items);
}

}  // namespace

// Returns normally after a successful write. A file that cannot be opened or locked gets the error
// message and exit code 1, while a failure during the write itself is handed to the runtime's I/O
// check with its code.
void EndUnlessWritten(const bbsdata::WriteResult& w) {
  using Step = bbsdata::WriteResult::Step;
  if (w.failed == Step::kOpen || w.failed == Step::kLock) {
    toolkit::ShowFileError("An error has occurred writing TWSYSTEM.DAT!");
    platform::Halt(1);
  }
  if (w.failed == Step::kWrite) {
    // The code has to be set first, because CheckIo acts on the result stored there.
    platform::SetInOutRes(w.code);
    platform::CheckIo();
  }
}

std::vector<std::string> BannerLines() {
  return kBanner.Build();
}

void Run(const std::vector<std::string>& args) {
  SystemEditor& s = toolkit::MakeRunState<SystemEditor>();
  toolkit::OpenEditorScreen(BannerLines());
  // Comes before both ways, since each needs a file to write back to. A damaged or unreadable file
  // ends the program here, so neither the switches nor the menu run on a bad record.
  EnsureSystemFile(s);
  // Any argument counts, even one that matches no switch: the record is then written unchanged and
  // the menu is not shown.
  if (!args.empty()) {
    toolkit::ApplySwitches(args, Switches(s.record));
    EndUnlessWritten(WriteSystemRecord(s));
    return;
  }
  ReadSystemRecord(s);
  MainMenu(s);
}

}  // namespace syscfg
