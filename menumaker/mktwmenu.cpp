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
#include "toolkit/text.h"

namespace menumaker {

namespace {

MenuMakerState st;

constexpr uint8_t kWhite = 15;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kRed = 4;
constexpr uint8_t kBrown = 6;

constexpr std::string_view kSupportLine =
    "Support: the TARNWICK Sysop Tools conference on your support BBS";

plat::Console& Con() {
  return plat::Con();
}

std::string Centred(std::string_view text, size_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  size_t left = (width - text.size()) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(width - text.size() - left, ' ');
}

std::string Repeat(size_t n, uint8_t ch) {
  return std::string(n, static_cast<char>(ch));
}

void ClearRow(int row) {
  Con().GotoXY(1, row);
  Con().ClrEol();
}

// ---- Screens --------------------------------------------------------------------------------

void TitleBox() {
  plat::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kBlue);
  const std::array<std::string, 6> interior = {
      "  - T A R N W I C K   M E N U   M A K E R -  ",
      Centred("TARNWICK Sysop Tools", 45),
      Centred("Menu maker for the TARNWICK BBS", 45),
      Centred("Linux edition for 80x25 consoles", 45),
      "              Beta Version 1.5               ",
      Centred("(C) 2026 The TARNWICK Tools Team", 45),
  };
  con.WriteLn("\xC9" + Repeat(45, 0xCD) + "\xBB");
  for (const std::string& line : interior) con.WriteLn("\xBA" + line + "\xBA");
  con.WriteLn("\xC8" + Repeat(45, 0xCD) + "\xBC");
  con.TextBackground(kBlack);
  con.WriteLn();
}

void FileNotFoundBox() {
  plat::Console& con = Con();
  con.TextColor(kWhite);
  con.TextBackground(kRed);
  const std::array<std::string_view, 6> interior = {
      "                                        ", "   TWMAIN.MNU, TWFILE.MNU, TWMSG.MNU    ",
      "   & TWSYSOP.MNU must reside in this    ", "   directory for proper operation!      ",
      "                                        ", "              HALTING!!!                ",
  };
  con.WriteLn("\xC9" + Repeat(11, 0xCD) + "[ FILE NOT FOUND! ]" + Repeat(10, 0xCD) + "\xBB");
  for (std::string_view line : interior) {
    std::string row = "\xBA";
    row += line;
    row += '\xBA';
    con.WriteLn(row);
  }
  con.WriteLn("\xC8" + Repeat(40, 0xCD) + "\xBC");
  con.TextBackground(kBlack);
  con.WriteLn(kSupportLine);
}

void ClosingScreen() {
  plat::Console& con = Con();
  con.Window(1, 1, 80, 25);
  con.TextColor(kLightGrey);
  con.TextBackground(kBlack);
  con.ClrScr();
  auto panel = [&](int left, int top, int right, int bottom, int colour) {
    con.Window(left, top, right, bottom);
    con.TextBackground(colour);
    con.ClrScr();
  };
  panel(3, 5, 78, 23, kBrown);
  panel(7, 7, 77, 22, kBlack);
  panel(5, 6, 75, 21, kBlue);
  con.Window(1, 1, 80, 25);
  con.TextColor(kLightGrey);
  con.TextBackground(kBlue);
  auto at = [&](int col, int row, std::string_view text) {
    con.GotoXY(col, row);
    con.Write(text);
  };
  at(20, 7, "TARNWICK Menu Maker - Beta Version 1.5");
  at(21, 8, "(C) 2026 The TARNWICK Tools Team");
  at(28, 9, "TARNWICK Sysop Tools");
  at(30, 10, "All rights reserved.");
  at(11, 12, "This program writes the display menus that the TARNWICK BBS");
  at(11, 13, "shows its callers: the Main, File, Message and Sysop menus,");
  at(11, 14, "the door menu and the order menu, as CLR, BBS and RIP files,");
  at(11, 15, "each holding only what a caller of the chosen level may use.");
  at(28, 17, "TARNWICK Sysop Tools");
  at(31, 18, "Linux edition");
  at(25, 19, "Built for 80x25 text consoles");
  at(8, 20, kSupportLine);
  con.GotoXY(1, 24);
  con.TextColor(kLightGrey);
  con.TextBackground(kBlack);
}

[[noreturn]] void CloseAndEnd() {
  ClosingScreen();
  plat::Halt(0);
}

// ---- Files ----------------------------------------------------------------------------------

// True when the file opens for reading; it is closed again at once.
bool FileOpens(std::string_view name) {
  plat::TextFile f;
  f.Assign(name);
  f.Reset();
  bool ok = plat::IOResult() == 0;
  if (ok) {
    f.Close();
    plat::IOResult();
  }
  return ok;
}

// The output directory from the node record; false when "TWNODE.DAT" does not open. A record
// that cannot be read is the run-time error.
bool OutputDirFromNodeRecord() {
  bbsdata::NodeRecord node;
  const bbsdata::ReadResult r = bbsdata::ReadNodeRecord(node);
  if (r.open != 0) return false;
  plat::SetInOutRes(r.read);
  plat::CheckIo();
  std::string work = node.workFilesPath();
  std::string display = node.displayFilesPath();
  if (work.find('\\') == std::string::npos) work = st.startDir;
  if (display.find('\\') == std::string::npos) display = work;
  st.outputDir = tk::EnsureTrailingBackslash(display);
  return true;
}

bool ChangeDir(const std::string& dir) {
  uint16_t err = 0;
  return plat::dos::ChangeDir(dir, &err) && err == 0;
}

// Enters the output directory and comes back; false when it cannot be entered.
bool OutputDirUsable() {
  std::string dir = st.outputDir.substr(0, st.outputDir.empty() ? 0 : st.outputDir.size() - 1);
  if (dir.empty()) return true;
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';  // a drive's root
  if (!ChangeDir(dir)) return false;
  ChangeDir(st.startDir.size() > 3 ? st.startDir.substr(0, st.startDir.size() - 1) : st.startDir);
  return true;
}

// The existence prompt and the creation of an output file. False: the file is skipped.
bool PrepareOutputFile(const std::string& name, plat::TextFile& out) {
  plat::Console& con = Con();
  if (FileOpens(st.outputDir + name)) {
    ClearRow(13);
    ClearRow(11);
    con.WriteLn(name + " already exits!");
    con.Write("Do you to create a new one? [Y/n] ");
    con.ClrEol();
    if (!AskDefaultYes()) return false;
  }
  out.Rewrite();
  plat::CheckIo();
  ClearRow(12);
  con.Write("Creating " + name + "! ");
  return true;
}

// One generation step: one menu in one rendition.
void GenerateStep(Rendition rendition, Menu menu) {
  plat::TextFile def;
  plat::TextFile out;
  // Larger text buffers than the standard 128 bytes keep long definition files quick.
  static std::array<uint8_t, 8192> defBuf, outBuf;
  def.Assign(DefinitionFile(menu));
  def.bufPtr = defBuf.data();
  def.bufSize = static_cast<uint16_t>(defBuf.size());
  def.Reset();
  plat::CheckIo();
  std::string name = OutputFileName(menu, rendition, st.levelText);
  out.Assign(st.outputDir + name);
  out.bufPtr = outBuf.data();
  out.bufSize = static_cast<uint16_t>(outBuf.size());
  WriteMenu(
      rendition, menu, st.level,
      [&](std::string& line) {
        if (def.Eof()) {
          plat::CheckIo();
          return false;
        }
        def.ReadLn(line);
        plat::CheckIo();
        return true;
      },
      [&] { return PrepareOutputFile(name, out); },
      [&](std::string_view line) {
        out.WriteLn(line);
        plat::CheckIo();
      });
  def.Close();
  plat::IOResult();
  // Closing writes out what is still buffered: a failure there is a failed write like any other.
  if (out.mode == plat::TextFile::Mode::kOutput) {
    out.Close();
    plat::CheckIo();
  }
}

// ---- The cycle ------------------------------------------------------------------------------

// Reads keys, upper-cased, until one of the offered ones comes; extended keys are passed over.
char ReadChoice(std::string_view offered) {
  plat::Console& con = Con();
  for (;;) {
    uint8_t k = con.ReadKey();
    if (k == plat::key::kExtended) {
      con.ReadKey();
      continue;
    }
    char c = tk::UpCase(static_cast<char>(k));
    if (offered.find(c) != std::string_view::npos) {
      con.WriteChar(static_cast<uint8_t>(c));
      con.WriteLn();
      return c;
    }
  }
}

constexpr char kEsc = '\x1b';

void FirstChoice() {
  CycleChoice& c = st.choice;
  c = CycleChoice{};
  ClearRow(11);
  Con().Write("<C>=CLR Menus   <B>=BBS Menus   <R>=RIP Menus  <A>=All Menus  <Q>=Quit ");
  Con().ClrEol();
  switch (ReadChoice("CBRAQ\x1b")) {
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

void SecondChoice() {
  CycleChoice& c = st.choice;
  if (c.cancelled || !(st.doorMenuExists || st.orderMenuExists)) return;
  plat::Console& con = Con();
  ClearRow(11);
  std::string offered = "AQ";
  offered += kEsc;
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

bool SysopQuestion() {
  ClearRow(12);
  Con().Write("Create Sysop Display File Menu for security level " + st.levelText + "? [Y/n] ");
  Con().ClrEol();
  return AskDefaultYes();
}

void SectionMenus(Rendition rendition) {
  for (Menu m : {Menu::kMain, Menu::kFile, Menu::kMsg}) GenerateStep(rendition, m);
  if (st.sysopMenuExists && SysopQuestion()) GenerateStep(rendition, Menu::kSysop);
}

void Generate() {
  const CycleChoice& c = st.choice;
  if (c.cancelled) return;
  if (c.sectionMenus) {
    if (c.clr) SectionMenus(Rendition::kClr);
    if (c.bbs) SectionMenus(Rendition::kBbs);
    if (c.rip) SectionMenus(Rendition::kRip);
  }
  for (Rendition r : {Rendition::kBbs, Rendition::kClr, Rendition::kRip}) {
    bool chosen = r == Rendition::kClr ? c.clr : r == Rendition::kBbs ? c.bbs : c.rip;
    if (!chosen) continue;
    if (c.doorMenu) GenerateStep(r, Menu::kDoor);
    if (c.orderMenu) GenerateStep(r, Menu::kOrder);
  }
}

// The level prompt, until the text parses; false on ESC.
bool AskLevel() {
  plat::Console& con = Con();
  for (;;) {
    st.levelText.clear();
    con.GotoXY(1, 10);
    con.Write("Make menus for what security level [ESC To Quit]? ");
    con.ClrEol();
    st.levelText = EditField(4, "", false);
    if (st.levelText == kEscText) return false;
    // The level goes into the file names as typed: a space or "+" (" 5", "+5") would make
    // names that cannot be created, so such a text is asked for again like one that is no
    // number.
    if (ParseLevel(st.levelText, &st.level) &&
        st.levelText.find_first_of(" +") == std::string::npos)
      return true;
  }
}

void Cycle() {
  for (int row = 10; row <= 25; ++row) ClearRow(row);
  st.level = 0;
  if (!AskLevel()) CloseAndEnd();
  FirstChoice();
  SecondChoice();
  Generate();
  if (st.choice.cancelled) return;
  ClearRow(12);
  ClearRow(11);
  Con().Write("Finished! ");
  plat::Delay(2000);
}

}  // namespace

void RunMenuMaker() {
  st = MenuMakerState{};
  plat::Console& con = Con();
  con.SetCheckBreak(false);
  con.ClrScr();
  TitleBox();

  for (Menu m : {Menu::kMain, Menu::kFile, Menu::kMsg}) {
    if (!FileOpens(DefinitionFile(m))) {
      FileNotFoundBox();
      plat::Halt(0);
    }
  }
  st.sysopMenuExists = FileOpens(DefinitionFile(Menu::kSysop));
  st.doorMenuExists = FileOpens(DefinitionFile(Menu::kDoor));
  st.orderMenuExists = FileOpens(DefinitionFile(Menu::kOrder));

  uint16_t err = 0;
  std::string cur = plat::dos::GetCurDir(0, &err);
  st.startDir = tk::EnsureTrailingBackslash(cur);
  st.outputDir = st.startDir;

  if (!OutputDirFromNodeRecord()) {
    con.GotoXY(1, 10);
    con.Write("Write menus to: " + st.outputDir);
    con.ClrEol();
    st.outputDir = EditField(bbsdata::nodestr::kPathCapacity, st.outputDir, true);
    // Every typed directory gets its trailing "\", a one-character name too (else "C" would
    // make the menus "CMAIN10.CLR" in the current directory); ESC and an empty reply stay.
    if (!st.outputDir.empty() && st.outputDir != kEscText)
      st.outputDir = tk::EnsureTrailingBackslash(st.outputDir);
  }

  if (!OutputDirUsable()) {
    con.Write("Invalid path!\x07");
    con.WriteLn();
    con.WriteLn();
    con.Write(kSupportLine);
    con.WriteLn();
    plat::Halt(0);
  }
  if (st.outputDir == kEscText) CloseAndEnd();

  for (;;) Cycle();
}

}  // namespace menumaker
