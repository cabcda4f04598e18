// Start-up records, the file area file and the choice of an area.
#include <string>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/runtime.h"
#include "toolkit/lineeditor.h"
#include "toolkit/sharedfile.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

using platform::Con;

constexpr std::string_view kContinuePrompt = "<S>top, < ENTER > to continue... ";
constexpr std::string_view kAreaListHeader = ">>>>>>> TARNWICK FILE AREAS <<<<<<<";
constexpr int kAreasPerPage = 12;
// The area file is only read, as the node and system records are: read-only with deny-none
// sharing, so that a file the sysop made read-only, or a read-only medium, reads normally and
// running nodes are never shut out.
constexpr uint8_t kAreaFileModeType = toolkit::kModeReadDenyNone;

// Opens the area file and takes its count: again at every use, as another node's configuration
// may have changed the file. A file that does not open or holds no area is the read error.
void OpenAreaFile(ListerState& st, platform::RecordFile& f) {
  f.Assign(kAreaFileName, kAreaRecordSize);
  toolkit::ResetShared(f, kAreaFileModeType);
  if (platform::IOResult() != 0) ShowReadError(st, 3);
  const int32_t n = f.FileSize();
  if (platform::IOResult() != 0 || n < 1) ShowReadError(st, 3);
  st.areaCount = static_cast<uint16_t>(std::min<int32_t>(n, 65535));
}

// Reads area number (from 1) into st.area with its listing's name and directory; false when the
// area has no listing name (a CD-ROM area above 999).
bool ReadArea(ListerState& st, platform::RecordFile& f, uint16_t number) {
  f.Seek(number - 1);
  CheckIoResult(st);
  f.Read(st.area.bytes().data());
  CheckIoResult(st);
  st.listingName = ListingNameFor(st.area, number);
  st.listingDir = st.area.cdRom() ? st.node.displayFilesPath() : st.area.path();
  return !st.listingName.empty();
}

void ShowAreaList(ListerState& st, platform::RecordFile& f) {
  platform::Console& con = Con();
  auto header = [&] {
    ClearWorkArea();
    con.GotoXY(1, 10);
    con.WriteLn(kAreaListHeader);
  };
  header();
  f.Seek(0);
  CheckIoResult(st);
  bool stop = false;
  for (uint16_t n = 1; n <= st.areaCount && !stop; ++n) {
    AreaRecord rec;
    f.Read(rec.bytes().data());
    CheckIoResult(st);
    con.Write("File Area ");
    if (n < 10) con.Write(" ");
    con.Write(std::to_string(n) + " - \"");
    con.WriteGlyphs(rec.name());
    con.WriteLn("\"");
    if (n % kAreasPerPage == 0) {
      con.Write(kContinuePrompt);
      // An extended key is taken whole: its scan code must not answer the next prompt.
      const toolkit::LineKey key = toolkit::ReadLineKey();
      const char k = key.extended ? '\0' : toolkit::UpCase(static_cast<char>(key.code));
      con.WriteLn();
      header();
      if (k == 'S') stop = true;
    }
  }
  con.Write(kContinuePrompt);
  toolkit::ReadLineKey();
  ClearWorkArea();
}

}  // namespace

// Drops every blank, also inside the path, and leaves exactly one closing backslash: "c:\bbs \\"
// gives "C:\BBS\", and "C:\" stays as it is. An empty path becomes "\", the root of the current
// drive.
std::string NormalizeDirPath(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += toolkit::UpCase(c);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out + "\\";
}

std::string ListingNameFor(const AreaRecord& area, uint16_t number) {
  if (!area.cdRom()) return std::string(kDiskListingName);
  if (number > kLastNamedCdRomArea) return {};
  return "TWFILES." + std::to_string(number);
}

void LoadRecords(ListerState& st) {
  // One read each, no retry: a record another node holds locked is a read error at once.
  if (!bbsdata::ReadNodeRecord(st.node).ok()) ShowReadError(st, 2);
  // Needs the node record just read, which says where the system file is.
  const std::string sysName =
      NormalizeDirPath(st.node.workFilesPath()) + std::string(bbsdata::kSystemFileName);
  if (!bbsdata::ReadSystemRecord(st.sys, {}, sysName).ok()) ShowReadError(st, 1);
}

void CountFileAreas(ListerState& st) {
  platform::RecordFile f;
  OpenAreaFile(st, f);
  toolkit::CloseQuietly(f);
}

uint16_t SelectFileArea(ListerState& st) {
  platform::Console& con = Con();
  con.Window(1, 1, 18, 8);
  con.ClrScr();
  con.Window(1, 1, 80, 25);
  ClearWorkArea();
  con.SetCheckBreak(false);
  platform::RecordFile f;
  OpenAreaFile(st, f);
  uint16_t chosen = 0;
  for (;;) {
    ShowStatusLine(st);
    con.GotoXY(1, 10);
    con.Write("Enter File Area Number, < ENTER > to list, <Q>uit? ");
    con.ClrEol();
    const TypedText typed = EditText(st, 6, "", false);
    if (typed.escaped) break;
    const std::string answer = toolkit::Trim(typed.text);
    if (answer.empty()) {
      ShowAreaList(st, f);
      continue;
    }
    if (answer[0] == 'Q' || answer[0] == 'q') break;
    const auto num = toolkit::ParseNumber(answer);
    if (!num || *num < 1 || *num > st.areaCount) continue;
    if (!ReadArea(st, f, static_cast<uint16_t>(*num))) {
      // Refused rather than written over the listing of the area its name would cut to.
      TellSysop(st, "CD-Rom Area #" + std::to_string(*num) +
                        ": no listing name above 999! - Press any key to continue - ");
      continue;
    }
    chosen = static_cast<uint16_t>(*num);
    break;
  }
  if (chosen != 0) {
    st.areaNumber = chosen;
    con.Window(1, 1, 18, 8);
    con.GotoXY(1, 3);
    con.Write("File Area #" + std::to_string(chosen));
    con.ClrEol();
    con.GotoXY(1, 4);
    con.Write(st.area.cdRom() ? "CD-Rom Area" : "Disk Drive Area");
    con.ClrEol();
    con.GotoXY(1, 5);
    con.Write(st.listingName);
    con.ClrEol();
    con.Window(1, 1, 80, 25);
  }
  toolkit::CloseQuietly(f);
  return chosen;
}

std::string TakeArea(ListerState& st, uint16_t number) {
  platform::RecordFile f;
  OpenAreaFile(st, f);
  st.areaNumber = number;
  std::string refused;
  if (number < 1 || number > st.areaCount)
    refused = "no such area (there are " + std::to_string(st.areaCount) + ")";
  else if (!ReadArea(st, f, number))
    refused = "a CD-ROM area above 999 has no listing name";
  toolkit::CloseQuietly(f);
  return refused;
}

Step CheckAreaPath(ListerState& st, const std::string& path) {
  platform::Console& con = Con();
  const int savedDrive = platform::dos::GetDrive();
  std::string rest = path;
  int drive = savedDrive;
  // The first character names the drive when a colon follows; a path without a drive letter is
  // taken on the current drive instead of reading its first letter as one.
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = toolkit::UpCase(rest[0]) - 'A';
    rest.erase(0, 2);
  }
  rest = toolkit::StripTrailingBackslash(rest);
  bool ok = drive >= 0 && drive < 26 && platform::dos::SetDrive(drive);
  std::string driveDir;
  platform::dos::Status changed;
  if (ok) {
    const platform::dos::Result<std::string> cur = platform::dos::GetCurDir(0);
    driveDir = cur.value;
    changed =
        cur ? platform::dos::ChangeDir(rest.empty() ? "\\" : rest) : platform::dos::Status(cur);
    ok = changed.ok();
  }
  if (!ok) {
    if (!changed)
      platform::NoteIoFailure(changed.code, "changing to", path, changed.reason);
    else
      platform::NoteIoFailure(platform::dos::kErrInvalidDrive, "changing to", path,
                              "invalid drive");
    platform::TellIoFailure();  // which path
    platform::dos::SetDrive(savedDrive);
    if (st.unattended) {
      TellAreaFailure(st, "Path does not exist! " + path);
      return {Step::Next::kSkipArea};
    }
    con.GotoXY(1, 10);
    con.ClrEol();
    con.Write("Path does not exist!");
    con.Bell();
    con.WriteLn();
    return {Step::Next::kEnd, 0};
  }
  // Back to the area drive's own directory, then to the start directory. Every later name is
  // taken relative to the start directory ("TWFAREA.DAT" above all), so a failure here stops.
  bool back = platform::dos::ChangeDir(driveDir).ok();
  back = platform::dos::SetDrive(savedDrive) && back;
  back = platform::dos::ChangeDir(st.startDir).ok() && back;
  if (!back) {
    con.GotoXY(1, 10);
    con.ClrEol();
    con.Write("Unable to return to " + st.startDir + "! - Operation Halting!!!");
    con.Bell();
    con.WriteLn();
    if (st.unattended) platform::TellAtEnd("unable to return to " + st.startDir);
    return {Step::Next::kEnd, 1};
  }
  return {};
}

}  // namespace filelist
