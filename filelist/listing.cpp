// The listing file: its header and entry lines, and the pass that fills it from an area's
// directory.
#include <string>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

using platform::Con;

constexpr std::string_view kEsc = "\x1B";
constexpr uint8_t kEscKey = 27;

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// The prompts of the pass: the key, or ESC (and Q where offered), after which the pass leaves
// through Leave.
uint8_t Ask(ListerState& st, std::string_view keys, bool refreshStatus = true) {
  return PromptKey(st, std::string(kEsc) + std::string(keys), refreshStatus);
}

// The sysop leaves the pass: the listing is closed (it ends on a whole line) and the run ends.
Step Leave(ListerState& st) {
  CloseListing(st);
  return {Step::Next::kEnd, 0};
}

// Writes a line to the listing; a failed write ends the run with a run-time error, and the
// listing is closed by the exit procedure so that it ends on a whole line.
void WriteListingLine(ListerState& st, std::string_view line) {
  st.listingFile.WriteLn(line);
  const int r = platform::IOResult();
  if (r == 0) return;
  if (st.listingFailure == 0) st.listingFailure = r;
  EndWithRuntimeError(st, r);
}

// Opens the listing for appending at its end (over an end-of-file mark). A last line without a
// line end (a listing edited by hand, or cut short) is ended first, so that the new entry starts
// on its own line.
void OpenForAppend(ListerState& st) {
  namespace dos = platform::dos;
  st.listingFile.Append();
  CheckIoResult(st);
  const int h = st.listingFile.handle;
  const dos::Result<int64_t> at = dos::Seek(h, 0, 1);
  if (!at) return EndWithRuntimeError(st, at.code);
  st.appendedFrom = at.value;
  if (at.value == 0) return;
  char last = '\n';
  dos::Status s = dos::Seek(h, static_cast<int32_t>(at.value - 1), 0);
  if (s) {
    const dos::Result<int32_t> got = dos::Read(h, &last, 1);
    if (!got)
      s = got;
    else if (got.value != 1)
      s = dos::Fail(dos::kErrAccessDenied);
  }
  if (s) s = dos::Seek(h, static_cast<int32_t>(at.value), 0);
  if (!s) return EndWithRuntimeError(st, s.code);
  if (last == '\r') {
    st.listingFile.Write("\n");
  } else if (last != '\n') {
    st.listingFile.Write("\r\n");
  }
}

// Cuts the file back to its last whole line when the text written from offset `from` on does not
// end with a line end (a write that failed halfway).
void EndOnWholeLine(const std::string& name, int64_t from) {
  namespace dos = platform::dos;
  const dos::Result<int> opened = dos::Open(name, 0x42);
  if (!opened) return;
  const int h = opened.value;
  const int64_t size = dos::Seek(h, 0, 2).value;
  int64_t cut = from;
  char buf[4096];
  for (int64_t end = size; end > from && cut == from;) {
    const int64_t start = std::max<int64_t>(from, end - static_cast<int64_t>(sizeof buf));
    const auto n = static_cast<uint16_t>(end - start);
    if (!dos::Seek(h, static_cast<int32_t>(start), 0) || dos::Read(h, buf, n).value != n) break;
    for (size_t i = n; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        cut = start + static_cast<int64_t>(i);
        break;
      }
    }
    end = start;
  }
  // A write of nothing sets the file's size to the file pointer.
  if (size > cut && dos::Seek(h, static_cast<int32_t>(cut), 0)) dos::Write(h, buf, 0);
  dos::Close(h);
}

// Before the existence test: a "TWFILES.$$$" left by an interrupted check of an earlier version
// may hold the only copy of a listing. In an area's own directory it belongs to that area's
// listing and is put back when the listing is missing; in the display files directory, which
// the listings of all CD-ROM areas share, its owner cannot be told, so it is kept and the sysop
// told, as it is when the listing exists beside it.
void RecoverOldCheckCopy(ListerState& st) {
  platform::dos::SearchRec rec;
  const std::string old = st.listingDir + std::string(kOldCheckName);
  if (!platform::dos::FindFirst(old, 0x27, &rec)) return;
  const std::string listing = st.listingDir + st.listingName;
  platform::dos::SearchRec cur;
  const bool listingThere = platform::dos::FindFirst(listing, 0x27, &cur).ok();
  if (!st.area.cdRom() && !listingThere && platform::dos::Rename(old, listing)) {
    TellSysop(st, std::string(kOldCheckName) + " from an interrupted check put back as " +
                      st.listingName + " - Press any key to continue - ");
    return;
  }
  TellSysop(st, std::string(kOldCheckName) + " of an interrupted check kept in " + st.listingDir +
                    " - Press any key to continue - ");
}

}  // namespace

std::string FormatFileSize(int64_t size) {
  std::string digits = std::to_string(size < 0 ? 0 : size);
  while (digits.size() < 4) digits.insert(0, "0");
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    const size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out + "  ";
}

std::string FormatDate(int year, int month, int day) {
  return toolkit::PadTwoDigits(std::to_string(month)) + "-" +
         toolkit::PadTwoDigits(std::to_string(day)) + "-" +
         toolkit::PadTwoDigits(std::to_string(((year % 100) + 100) % 100)) + "  ";
}

std::string FormatFileDate(const ListerState& st, uint32_t packed) {
  const platform::dos::DosDateTime dt =
      st.useFileDate ? platform::dos::UnpackTime(packed) : platform::dos::Now();
  return FormatDate(dt.year, dt.month, dt.day);
}

std::string PadRight(std::string_view s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

const std::vector<std::string>& ListingHeader() {
  static const std::vector<std::string> lines = {
      Repeat(' ', 45) + "\xDA" + Repeat('\xC4', 17) + "\xBF",
      "\xC9" + Repeat('\xCD', 5) + "[ TARNWICK Bulletin Board System ]" + Repeat('\xCD', 5) +
          "\xB5 File Area No. ? \xB3",
      "\xBA" + Repeat(' ', 44) + "\xC0" + Repeat('\xC4', 7) + "\xD2" + Repeat('\xC4', 9) + "\xD9",
      "\xBA" + Repeat(' ', 9) + "Place File Area Description Here!" + Repeat(' ', 10) + "\xBA",
      "\xBA" + Repeat(' ', 52) + "\xBA",
      "\xC8" + Repeat('\xCD', 52) + "\xBC",
  };
  return lines;
}

std::string EntryLineStart(std::string_view name, int64_t size, std::string_view dateText) {
  std::string field = FormatFileSize(size) + std::string(dateText);
  if (field.size() < 21) field.insert(0, 21 - field.size(), ' ');
  return PadRight(name, 12) + field;
}

std::string ListedName(std::string_view line) {
  return toolkit::Trim(line.substr(0, std::min<size_t>(12, line.size())));
}

void LoadListedNames(ListerState& st) {
  st.listed.clear();
  // Opened as the listing's text stream opens it for reading (read/write, deny none).
  const platform::dos::Result<int> opened =
      platform::dos::Open(st.listingDir + st.listingName, 0x42);
  if (!opened) return;
  std::string text;
  ReadAll(opened.value, text);  // what was read before a failure still counts, as line by line
  platform::dos::Close(opened.value);
  for (std::string_view line : SplitLines(text)) st.listed.insert(ListedName(line));
}

bool ListingHasFile(const ListerState& st, const std::string& name) {
  return st.listed.count(name) != 0;
}

int CloseListing(ListerState& st) {
  if (st.listingFile.mode != toolkit::SharedTextFile::Mode::kClosed) {
    const bool writing = st.listingFile.mode == toolkit::SharedTextFile::Mode::kOutput;
    st.listingFile.Close();
    const int r = platform::IOResult();
    if (writing && r != 0 && st.listingFailure == 0) st.listingFailure = r;
  }
  if (st.newListing) {
    if (st.listingFailure == 0) {
      if (const platform::dos::Status moved = st.newListing->Commit(); !moved) {
        platform::NoteIoFailure(moved.code, "writing", st.listingDir + st.listingName,
                                moved.reason);
        st.listingFailure = moved.code;
      }
    }
    st.newListing.reset();  // a temporary file that did not take the listing's place goes
  }
  if (st.appendedFrom >= 0) {
    if (st.listingFailure != 0) EndOnWholeLine(st.listingDir + st.listingName, st.appendedFrom);
    st.appendedFrom = -1;
  }
  const int failure = st.listingFailure;
  st.listingFailure = 0;
  return failure;
}

Step BuildListing(ListerState& st) {
  platform::Console& con = Con();
  st.useFileDate = st.appendMode = st.useFileIdDiz = false;
  st.askEachFile = true;
  con.GotoXY(1, 10);
  con.ClrEol();
  con.Write("<T>... Today's Date    <F>... File Date ");
  const uint8_t date = Ask(st, "FT");
  if (date == kEscKey) return Leave(st);
  st.useFileDate = date == 'F';

  if (ListingExists(st)) {
    con.GotoXY(1, 10);
    con.ClrEol();
    con.Write(st.listingName + " already exits!");
    con.Bell();
    con.WriteLn();
    con.WriteLn("<A>... Append Present " + st.listingName);
    con.WriteLn("<C>... Create New " + st.listingName);
    con.WriteLn("<Q>... Quit ");
    con.Write("Enter Command: ");
    const uint8_t k = Ask(st, "ACQ");
    if (k == kEscKey || k == 'Q') return Leave(st);
    st.appendMode = k == 'A';
    ClearWorkArea();
  }
  toolkit::CloseQuietly(st.listingFile);

  con.GotoXY(1, 10);
  con.Write("Utilize FILE_ID.DIZ for description when found in .ZIP files? [y/n] ");
  const uint8_t diz = Ask(st, "NY", false);
  if (diz == kEscKey) return Leave(st);
  st.useFileIdDiz = diz == 'Y';
  if (st.useFileIdDiz) {
    ClearWorkArea();
    con.GotoXY(1, 10);
    con.Write("Automatically add each file found? [y/n] ");
    const uint8_t each = Ask(st, "NY", false);
    if (each == kEscKey) return Leave(st);
    st.askEachFile = each != 'Y';
  }
  for (int row : {10, 11}) {
    con.GotoXY(1, row);
    con.ClrEol();
  }
  return FillListing(st);
}

bool ListingExists(ListerState& st) {
  RecoverOldCheckCopy(st);
  toolkit::AssignShared(st.listingFile, st.listingDir + st.listingName, kListingModes);
  st.listingFile.Reset();
  const bool exists = platform::IOResult() == 0;
  toolkit::CloseQuietly(st.listingFile);
  return exists;
}

Step FillListing(ListerState& st) {
  platform::Console& con = Con();
  bool open = false;
  if (!st.appendMode) {
    // The new listing is written under a temporary name and takes the old one's place when it is
    // closed: nodes read the old listing meanwhile, and a failed write leaves it as it was. An
    // old listing that cannot be replaced (held by a node that denies writing, read-only) is
    // refused before anything is written.
    const std::string listing = st.listingDir + st.listingName;
    platform::dos::SearchRec rec;
    if (platform::dos::FindFirst(listing, 0x27, &rec)) {
      const platform::dos::Result<int> h = platform::dos::Open(listing, 0x42);
      if (!h) {
        platform::NoteIoFailure(h.code, "creating", listing, h.reason);
        EndWithRuntimeError(st, h.code);
      }
      platform::dos::Close(h.value);
    }
    st.listed.clear();
    st.newListing.emplace(listing);
    toolkit::AssignShared(st.listingFile, st.newListing->tempName());
    st.listingFile.Rewrite();
    if (const int r = platform::IOResult(); r != 0) {
      st.listingFailure = r;
      EndWithRuntimeError(st, r);
    }
    for (const auto& line : ListingHeader()) WriteListingLine(st, line);
    open = true;
  } else {
    LoadListedNames(st);
  }

  st.area.setPath(NormalizeDirPath(st.area.path()));
  const std::string areaPath = st.area.path();
  platform::dos::SearchRec rec;
  bool escaped = false;  // the sysop left a description with ESC: the pass ends
  // In append mode the files already listed are passed over by the search itself, before it
  // looks them up: an append costs what is new.
  auto listed = [&st](const std::string& name) {
    return st.appendMode && ListingHasFile(st, name);
  };
  bool found = platform::dos::FindFirst(areaPath + "*.*", 0x20, &rec, listed).ok();
  for (; found && !escaped; found = platform::dos::FindNext(&rec).ok()) {
    const std::string name = rec.name;
    if (name == st.listingName || name == kProgramFileName || name == kOldCheckName ||
        IsWholeWriteTempName(name))
      continue;
    con.GotoXY(1, 11);
    con.Write("Checking " + name + " ...");
    con.ClrEol();
    const std::string entryLine = EntryLineStart(name, rec.size, FormatFileDate(st, rec.time));
    if (st.appendMode && ListingHasFile(st, name)) continue;
    ClearWorkArea();
    con.GotoXY(1, 11);
    con.Write(entryLine);
    uint8_t answer = 'Y';
    if (st.askEachFile) {
      con.Write("Do you wish to add " + name + "? [y/n] ");
      answer = Ask(st, "NY");
      if (answer == kEscKey) return Leave(st);
    }
    if (answer == 'Y') {
      const FileDescription description = GetFileDescription(st, rec, entryLine);
      escaped = description.escaped;
      if (description.text) {
        if (!open) {
          OpenForAppend(st);
          open = true;
        }
        WriteListingLine(st, entryLine + *description.text);
        st.listed.insert(name);
        if (st.unattended) platform::ReportLine(AreaTag(st) + "added " + name);
      }
    } else {
      ClearWorkArea();
      con.GotoXY(1, 11);
      con.Write(entryLine);
      con.Write("Do you wish to erase " + name + "? [y/n] ");
      const uint8_t erase = Ask(st, "NY");
      if (erase == kEscKey) return Leave(st);
      if (erase == 'Y' && !platform::dos::Erase(areaPath + name)) con.Bell();
    }
  }
  if (const int r = CloseListing(st); r != 0) EndWithRuntimeError(st, r);
  if (st.unattended && !st.appendMode)
    platform::ReportLine(AreaTag(st) + "made " + st.listingDir + st.listingName);
  con.GotoXY(1, 11);
  return {};
}

}  // namespace filelist
