#include "menumaker/mktwmenu.h"

#include <array>

#include "bbsdata/recordfile.h"
#include "menumaker/editfield.h"
#include "menumaker/menudefs.h"
#include "menumaker/renditions.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "toolkit/input.h"
#include "toolkit/runstate.h"
#include "toolkit/screen.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"
#include "toolkit/wholefile.h"

namespace menumaker {

namespace {

using toolkit::colour::kBlack;
using toolkit::colour::kBlue;
using toolkit::colour::kRed;
using toolkit::colour::kWhite;

// How long a node editor's hold on "TWNODE.DAT" is waited for.
constexpr bbsdata::RetryRule kNodeReadRetry{2, 100, 100, 0};

constexpr std::string_view kSupportLine =
    "Support: the TARNWICK Sysop Tools conference on your support BBS";

using platform::Con;

void ClearRow(int row) {
  Con().GotoXY(1, row);
  Con().ClrEol();
}

// ---- Screens --------------------------------------------------------------------------------

void TitleBox() {
  platform::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kBlue);
  const std::array<std::string, 6> interior = {
      "  - T A R N W I C K   M E N U   M A K E R -  ",
      toolkit::Centred("TARNWICK Sysop Tools", 45),
      toolkit::Centred("Menu maker for the TARNWICK BBS", 45),
      toolkit::Centred("Linux edition for 80x25 consoles", 45),
      "              Beta Version 1.5               ",
      toolkit::Centred("(C) 2026 The TARNWICK Tools Team", 45),
  };
  con.WriteLn(toolkit::FrameTop(45));
  for (const std::string& line : interior) con.WriteLn(toolkit::FrameSide(line));
  con.WriteLn(toolkit::FrameBottom(45));
  con.TextBackground(kBlack);
  con.WriteLn();
}

void FileNotFoundBox() {
  platform::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kRed);
  const std::array<std::string_view, 6> interior = {
      "                                        ", "   TWMAIN.MNU, TWFILE.MNU, TWMSG.MNU    ",
      "   & TWSYSOP.MNU must reside in this    ", "   directory for proper operation!      ",
      "                                        ", "              HALTING!!!                ",
  };
  con.WriteLn(toolkit::FrameTop(40, "[ FILE NOT FOUND! ]", 11));
  for (std::string_view line : interior) con.WriteLn(toolkit::FrameSide(line));
  con.WriteLn(toolkit::FrameBottom(40));
  con.TextBackground(kBlack);
  con.WriteLn(kSupportLine);
}

void ClosingScreen() {
  static constexpr toolkit::PlacedText kTexts[] = {
      {20, 7, "TARNWICK Menu Maker - Beta Version 1.5"},
      {21, 8, "(C) 2026 The TARNWICK Tools Team"},
      {28, 9, "TARNWICK Sysop Tools"},
      {30, 10, "All rights reserved."},
      {11, 12, "This program writes the display menus that the TARNWICK BBS"},
      {11, 13, "shows its callers: the Main, File, Message and Sysop menus,"},
      {11, 14, "the door menu and the order menu, as CLR, BBS and RIP files,"},
      {11, 15, "each holding only what a caller of the chosen level may use."},
      {28, 17, "TARNWICK Sysop Tools"},
      {31, 18, "Linux edition"},
      {25, 19, "Built for 80x25 text consoles"},
      {8, 20, kSupportLine},
  };
  toolkit::ClosingScreen(kTexts);
}

[[noreturn]] void CloseAndEnd() {
  ClosingScreen();
  platform::Halt(0);
}

// ---- Files ----------------------------------------------------------------------------------

// The I/O result of opening the file for reading (0: it opens); it is closed again at once.
int OpenResult(std::string_view name) {
  platform::TextFile f;
  f.Assign(name);
  f.Reset();
  const int result = platform::IOResult();
  toolkit::CloseQuietly(f);
  return result;
}

bool FileOpens(std::string_view name) {
  return OpenResult(name) == 0;
}

// The output directory from the node record; false when "TWNODE.DAT" is not there to open. A
// record that is refused or cannot be read is the run-time error.
bool OutputDirFromNodeRecord(MenuMakerState& st) {
  bbsdata::NodeRecord node;
  // A node editor holds the file deny-all, or its record locked, for the moment it writes: that
  // is waited for, briefly; a file or record still refused after it is the run-time error.
  const bbsdata::ReadResult r = bbsdata::ReadNodeRecord(node, {.retry = kNodeReadRetry});
  if (r.open == platform::dos::kErrAccessDenied) platform::RunError(r.open);
  if (r.open != 0) return false;
  platform::SetInOutRes(r.read);
  platform::CheckIo();
  std::string work = node.workFilesPath();
  std::string display = node.displayFilesPath();
  if (work.find('\\') == std::string::npos) work = st.startDir;
  if (display.find('\\') == std::string::npos) display = work;
  st.outputDir = toolkit::EnsureTrailingBackslash(display);
  return true;
}

// Whether the output directory exists. It is looked up, never entered: coming back to a start
// directory longer than DOS can name would fail and leave the program elsewhere.
bool OutputDirUsable(const MenuMakerState& st) {
  const std::string dir =
      st.outputDir.substr(0, st.outputDir.empty() ? 0 : st.outputDir.size() - 1);
  if (toolkit::DirectoryExists(dir)) return true;
  platform::NoteIoFailure(platform::dos::kErrPathNotFound, "looking for", dir, "no such directory");
  return false;
}

// The existence prompt and the creation of an output file. False: the file is skipped.
bool PrepareOutputFile(const MenuMakerState& st, const std::string& name, platform::TextFile& out) {
  platform::Console& con = Con();
  if (!st.unattended && FileOpens(st.outputDir + name)) {
    ClearRow(13);
    ClearRow(11);
    con.WriteLn(name + " already exits!");
    con.Write("Do you to create a new one? [Y/n] ");
    con.ClrEol();
    if (!AskDefaultYes()) return false;
  }
  out.Rewrite();
  platform::CheckIo();
  ClearRow(12);
  con.Write("Creating " + name + "! ");
  return true;
}

// One generation step: one menu in one rendition.
void GenerateStep(MenuMakerState& st, Rendition rendition, Menu menu) {
  platform::TextFile def;
  std::string name = OutputFileName(menu, rendition, st.levelText);
  // The menu is written under a temporary name and put in place whole at the end, so that a
  // caller's node never shows half a menu and a failed write keeps the old one. Declared before
  // out: a run-time error closes out first, then the temporary file goes.
  toolkit::WholeFileWrite whole(st.outputDir + name);
  platform::TextFile out;
  def.Assign(DefinitionFile(menu));
  def.bufPtr = st.definitionBuffer.data();
  def.bufSize = static_cast<uint16_t>(st.definitionBuffer.size());
  def.Reset();
  platform::CheckIo();
  out.Assign(whole.tempName());
  out.bufPtr = st.outputBuffer.data();
  out.bufSize = static_cast<uint16_t>(st.outputBuffer.size());
  WriteMenu(
      rendition, menu, st.level,
      [&](std::string& line) {
        if (def.Eof()) {
          platform::CheckIo();
          return false;
        }
        def.ReadLn(line);
        platform::CheckIo();
        return true;
      },
      [&] { return PrepareOutputFile(st, name, out); },
      [&](std::string_view line) {
        out.WriteLn(line);
        platform::CheckIo();
      });
  toolkit::CloseQuietly(def);
  // Closing writes out what is still buffered: a failure there is a failed write like any other.
  if (out.mode == platform::TextFile::Mode::kOutput) {
    out.Close();
    platform::CheckIo();
    if (const platform::dos::Status moved = whole.Commit(); !moved) {
      platform::NoteIoFailure(moved.code, "writing", st.outputDir + name, moved.reason);
      platform::RunError(moved.code);
    }
    if (st.unattended) platform::ReportLine(st.outputDir + name);
  }
}

// ---- The cycle ------------------------------------------------------------------------------

// Reads keys, upper-cased, until one of the offered ones comes; extended keys are passed over.
char ReadChoice(std::string_view offered) {
  platform::Console& con = Con();
  for (;;) {
    uint8_t k = con.ReadKey();
    if (k == platform::key::kExtended) {
      con.ReadKey();
      continue;
    }
    char c = toolkit::UpCase(static_cast<char>(k));
    if (offered.find(c) != std::string_view::npos) {
      con.WriteChar(static_cast<uint8_t>(c));
      con.WriteLn();
      return c;
    }
  }
}

void FirstChoice(MenuMakerState& st) {
  CycleChoice& c = st.choice;
  c = CycleChoice{};
  ClearRow(11);
  Con().Write("<C>=CLR Menus   <B>=BBS Menus   <R>=RIP Menus  <A>=All Menus  <Q>=Quit ");
  Con().ClrEol();
  switch (ReadChoice(toolkit::KeysOrEsc("CBRAQ"))) {
    case 'C':
      c.clr = true;
      break;
    case 'B':
      c.bbs = true;
      break;
    case 'R':
      c.rip = true;
      break;
    case 'A':
      c.clr = c.bbs = c.rip = true;
      break;
    default:
      c.cancelled = true;
      break;
  }
  c.sectionMenus = true;
  c.doorMenu = st.doorMenuExists;
  c.orderMenu = st.orderMenuExists;
}

void SecondChoice(MenuMakerState& st) {
  CycleChoice& c = st.choice;
  if (c.cancelled || !(st.doorMenuExists || st.orderMenuExists)) return;
  platform::Console& con = Con();
  ClearRow(11);
  std::string offered = toolkit::KeysOrEsc("AQ");
  con.Write("<A>ll Menus   ");
  if (st.doorMenuExists) {
    con.Write("<D>oor Menu Only   ");
    offered += 'D';
  }
  if (st.orderMenuExists) {
    con.Write("<O>rder Menu Only   ");
    offered += 'O';
  }
  con.Write("<Q>uit ");
  con.ClrEol();
  switch (ReadChoice(offered)) {
    case 'A':
      break;
    case 'D':
      c.sectionMenus = false;
      c.orderMenu = false;
      break;
    case 'O':
      c.sectionMenus = false;
      c.doorMenu = false;
      break;
    default:
      c.cancelled = true;
      break;
  }
}

bool SysopQuestion(MenuMakerState& st) {
  ClearRow(12);
  Con().Write("Create Sysop Display File Menu for security level " + st.levelText + "? [Y/n] ");
  Con().ClrEol();
  return AskDefaultYes();
}

void SectionMenus(MenuMakerState& st, Rendition rendition) {
  for (Menu m : {Menu::kMain, Menu::kFile, Menu::kMsg}) GenerateStep(st, rendition, m);
  if (st.sysopMenuExists && (st.unattended || SysopQuestion(st)))
    GenerateStep(st, rendition, Menu::kSysop);
}

void Generate(MenuMakerState& st) {
  const CycleChoice& c = st.choice;
  if (c.cancelled) return;
  if (c.sectionMenus) {
    if (c.clr) SectionMenus(st, Rendition::kClr);
    if (c.bbs) SectionMenus(st, Rendition::kBbs);
    if (c.rip) SectionMenus(st, Rendition::kRip);
  }
  for (Rendition r : {Rendition::kBbs, Rendition::kClr, Rendition::kRip}) {
    bool chosen = r == Rendition::kClr ? c.clr : r == Rendition::kBbs ? c.bbs : c.rip;
    if (!chosen) continue;
    if (c.doorMenu) GenerateStep(st, r, Menu::kDoor);
    if (c.orderMenu) GenerateStep(st, r, Menu::kOrder);
  }
}

// Whether a level text makes menus: it parses, and it goes into the file names as it is.
bool UsableLevel(MenuMakerState& st) {
  // A space or "+" (" 5", "+5") would make names that cannot be created.
  return ParseLevel(st.levelText, &st.level) &&
         st.levelText.find_first_of(" +") == std::string::npos;
}

// The level prompt, until the text parses; false on ESC.
bool AskLevel(MenuMakerState& st) {
  platform::Console& con = Con();
  for (;;) {
    st.levelText.clear();
    con.GotoXY(1, 10);
    con.Write("Make menus for what security level [ESC To Quit]? ");
    con.ClrEol();
    st.levelText = EditField(4, "", false);
    if (st.levelText == kEscText) return false;
    // A text that cannot go into the names is asked for again like one that is no number.
    if (UsableLevel(st)) return true;
  }
}

void Cycle(MenuMakerState& st) {
  for (int row = 10; row <= 25; ++row) ClearRow(row);
  st.level = 0;
  if (!AskLevel(st)) CloseAndEnd();
  FirstChoice(st);
  SecondChoice(st);
  Generate(st);
  if (st.choice.cancelled) return;
  ClearRow(12);
  ClearRow(11);
  Con().Write("Finished! ");
  platform::Delay(2000);
}

// ---- Unattended ------------------------------------------------------------------------------

// "--level N --yes": every menu of every rendition for level N, existing ones replaced, where the
// interactive run would write them; no question, no screen. Each file written is reported.
void RunUnattended(const std::vector<std::string>& args) {
  MenuMakerState& st = toolkit::MakeRunState<MenuMakerState>();
  st.unattended = true;
  bool yes = false, haveLevel = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--yes") {
      yes = true;
    } else if (a == "--level" && i + 1 < args.size()) {
      st.levelText = args[++i];
      haveLevel = true;
    } else if (a.starts_with("--level=")) {
      st.levelText = a.substr(8);
      haveLevel = true;
    } else {
      platform::EndUnattended(kExitUsage,
                              "unknown or incomplete switch \"" + a + "\" (see mktwmenu --help)");
    }
  }
  if (!haveLevel || !yes)
    platform::EndUnattended(kExitUsage,
                            "an unattended run needs --level N and --yes (see mktwmenu --help)");
  if (st.levelText.size() > 4 || !UsableLevel(st))
    platform::EndUnattended(kExitUsage, "--level " + st.levelText + ": not a security level");

  // Every definition file that is there must be readable before anything is written.
  for (Menu m : {Menu::kMain, Menu::kFile, Menu::kMsg, Menu::kSysop, Menu::kDoor, Menu::kOrder}) {
    const bool required = m == Menu::kMain || m == Menu::kFile || m == Menu::kMsg;
    const int result = OpenResult(DefinitionFile(m));
    if (result != 0 && (required || result != platform::dos::kErrFileNotFound)) {
      platform::TellIoFailure();
      platform::EndUnattended(
          kExitCannot,
          std::string(DefinitionFile(m)) +
              (result == platform::dos::kErrFileNotFound ? " is missing" : " cannot be read"));
    }
    const bool there = result == 0;
    if (m == Menu::kSysop) st.sysopMenuExists = there;
    if (m == Menu::kDoor) st.doorMenuExists = there;
    if (m == Menu::kOrder) st.orderMenuExists = there;
  }
  st.startDir = toolkit::EnsureTrailingBackslash(platform::dos::GetCurDir(0).value);
  st.outputDir = st.startDir;
  OutputDirFromNodeRecord(st);
  if (!OutputDirUsable(st)) {
    platform::TellIoFailure();
    platform::EndUnattended(kExitCannot, "the menus cannot go to " + st.outputDir);
  }
  st.choice = CycleChoice{.clr = true,
                          .bbs = true,
                          .rip = true,
                          .doorMenu = st.doorMenuExists,
                          .orderMenu = st.orderMenuExists};
  Generate(st);
}

}  // namespace

void Run(const std::vector<std::string>& args) {
  if (platform::IsUnattended(args)) return RunUnattended(args);
  MenuMakerState& st = toolkit::MakeRunState<MenuMakerState>();
  platform::Console& con = Con();
  con.SetCheckBreak(false);
  con.ClrScr();
  TitleBox();

  for (Menu m : {Menu::kMain, Menu::kFile, Menu::kMsg}) {
    if (!FileOpens(DefinitionFile(m))) {
      FileNotFoundBox();
      platform::TellIoFailure();  // the box names no file and no reason
      platform::Halt(0);
    }
  }
  st.sysopMenuExists = FileOpens(DefinitionFile(Menu::kSysop));
  st.doorMenuExists = FileOpens(DefinitionFile(Menu::kDoor));
  st.orderMenuExists = FileOpens(DefinitionFile(Menu::kOrder));

  std::string cur = platform::dos::GetCurDir(0).value;
  st.startDir = toolkit::EnsureTrailingBackslash(cur);
  st.outputDir = st.startDir;

  if (!OutputDirFromNodeRecord(st)) {
    con.GotoXY(1, 10);
    con.Write("Write menus to: " + st.outputDir);
    con.ClrEol();
    st.outputDir = EditField(bbsdata::nodefield::kPathCapacity, st.outputDir, true);
    // Every typed directory gets its trailing "\", a one-character name too (else "C" would
    // make the menus "CMAIN10.CLR" in the current directory); ESC and an empty reply stay.
    if (!st.outputDir.empty() && st.outputDir != kEscText)
      st.outputDir = toolkit::EnsureTrailingBackslash(st.outputDir);
  }

  if (!OutputDirUsable(st)) {
    platform::TellIoFailure();  // which path, and why
    con.Write("Invalid path!\x07");
    con.WriteLn();
    con.WriteLn();
    con.Write(kSupportLine);
    con.WriteLn();
    platform::Halt(0);
  }
  if (st.outputDir == kEscText) CloseAndEnd();

  for (;;) Cycle(st);
}

}  // namespace menumaker
