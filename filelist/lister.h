// mktwfbbs: builds and keeps the per-area file listings of the BBS from the file areas of
// "TWFAREA.DAT". The run state is one object made at the start of a run and handed to every
// routine; it outlives the exit procedure, which closes its files and draws the closing screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bbsdata/recordfile.h"
#include "filelist/diz.h"
#include "platform/about.h"
#include "platform/dos/dosfs.h"
#include "toolkit/sharedfile.h"
#include "toolkit/wholefile.h"

namespace filelist {

constexpr std::string_view kAreaFileName = "TWFAREA.DAT";
constexpr std::string_view kDiskListingName = "TWFILES.BBS";
constexpr std::string_view kOldCheckName = "TWFILES.$$$";
constexpr std::string_view kProgramFileName = "MKTWFBBS.EXE";
constexpr uint16_t kAreaRecordSize = 256;
// The highest CD-ROM area whose number makes a listing name ("TWFILES.999").
constexpr uint16_t kLastNamedCdRomArea = 999;
constexpr char kLineSeparator = 0x02;
// The listings are read and appended beside the BBS nodes that read them, read/write deny none.
constexpr toolkit::StreamModes kListingModes{.read = toolkit::kModeReadWriteDenyNone,
                                             .append = toolkit::kModeReadWriteDenyNone};

// One record of "TWFAREA.DAT", kept as its disk image.
class AreaRecord : public bbsdata::RecordImage<kAreaRecordSize> {
 public:
  static constexpr bbsdata::StrField kName{2, 40};
  static constexpr bbsdata::StrField kPath{43, 60};
  static constexpr int kCdRom = 167;
  std::string name() const { return Str(kName); }
  std::string path() const { return Str(kPath); }
  void setPath(std::string_view p) { SetStr(kPath, p); }
  bool cdRom() const { return U8(kCdRom) != 0; }
};

struct ListerState {
  bbsdata::NodeRecord node;
  bbsdata::SystemRecord sys;
  AreaRecord area;
  uint16_t areaCount = 0;
  uint16_t areaNumber = 0;
  std::string listingDir;   // normalized, ends with one "\"
  std::string listingName;  // at most 12 characters
  std::string startDir;
  uint8_t lastKey = 0;

  // Listing options of the current area.
  bool useFileDate = false;
  bool appendMode = false;
  bool useFileIdDiz = false;
  bool askEachFile = true;

  toolkit::SharedTextFile listingFile;
  // Create New: the listing is written under a temporary name that takes the old listing's place
  // when the listing is closed, unless a write to it failed (the old listing then stays).
  std::optional<toolkit::WholeFileWrite> newListing;
  // Append: where this run's text began in the listing (-1: not appending).
  int64_t appendedFrom = -1;
  // The I/O result of the first write to the listing that failed (0: none).
  int listingFailure = 0;
  // Names listed in the current listing (first 12 characters of each line, trimmed).
  std::unordered_set<std::string> listed;
  // Run-time error to report after the closing screen (0: none).
  int runtimeError = 0;

  DizOptions diz;

  // An unattended run (--yes): no screen and no question. What the sysop would be told goes to
  // standard error behind the area's number, what was done to standard output (ReportLine).
  bool unattended = false;
  bool purge = false;       // --purge: the check drops the entries whose file is gone
  bool areaFailed = false;  // an area could not be done (the run's exit code is then 1)
};

// Exit codes of an unattended run beside 0 (every area done) and a run-time error's.
constexpr int kExitAreaFailed = 1;  // an area or a record could not be used
using platform::kExitUsage;         // the command line is wrong

// "area N: " in front of what an unattended run tells of the area.
std::string AreaTag(const ListerState& st);
// What an unattended run tells of the current area on standard error; the area counts as not
// done.
void TellAreaFailure(ListerState& st, std::string_view what);

// ---- Screen frame and prompts ------------------------------------------------------------

void ShowStatusLine(ListerState& st);
void ClearWorkArea();
// Reads keys until one of accepted (upper case; 27 for ESC); the status line is refreshed after
// every key, an extended key (Ins) too, unless refreshStatus is false. The key is kept in lastKey
// (an extended key is passed over).
uint8_t PromptKey(ListerState& st, std::string_view accepted, bool refreshStatus = true);
// The fatal box for code 1 (system record), 2 (node record), 3 (area file); ends the run with 0
// (unattended: the line on standard error, and kExitAreaFailed).
[[noreturn]] void ShowReadError(ListerState& st, int code);
// A text typed at the line editor, and whether ESC left it (the text is then as it began).
struct TypedText {
  std::string text;
  bool escaped = false;
};
// The line editor of this program.
TypedText EditText(ListerState& st, uint8_t maxLen, const std::string& initial, bool autoReturn);
void DrawTitleBox();
void DrawClosingScreen();
// Ends the run with a run-time error whose report stays visible under the closing screen.
[[noreturn]] void EndWithRuntimeError(ListerState& st, int code);
// The I/O result of the last file operation; a failure ends the run with a run-time error.
void CheckIoResult(ListerState& st);
// Writes a message at (1,11) with a bell and waits for a key.
void TellSysop(ListerState& st, std::string_view message);

// ---- File areas ----------------------------------------------------------------------------

// Upper case, no blanks, exactly one trailing "\".
std::string NormalizeDirPath(std::string_view s);
// The listing of an area: "TWFILES." + number for a CD-ROM area, else "TWFILES.BBS". A CD-ROM
// area above 999 has none (empty): its number is no DOS extension, and cut to one it would name
// another area's listing.
std::string ListingNameFor(const AreaRecord& area, uint16_t number);
void LoadRecords(ListerState& st);
void CountFileAreas(ListerState& st);
uint16_t SelectFileArea(ListerState& st);
// Reads the record of area number into st.area and sets st.areaNumber, the listing's name and
// its raw directory; the area count is taken again. Returns why the area cannot be listed (no
// such area, no listing name), empty when it can; a file that cannot be read is ShowReadError.
std::string TakeArea(ListerState& st, uint16_t number);
// What a step of a run leaves to the run: go on, pass over the area (the unattended run, its
// reason told), or end the run with an exit code. A step never ends the run itself.
struct Step {
  enum class Next { kGoOn, kSkipArea, kEnd };
  Next next = Next::kGoOn;
  int exitCode = 0;
};
// The area's directory: kSkipArea (unattended only) when it does not exist, kEnd with 0 after
// "Path does not exist!" in the interactive run, kEnd with 1 when the start directory cannot be
// taken again.
Step CheckAreaPath(ListerState& st, const std::string& path);

// ---- Listings ------------------------------------------------------------------------------

std::string FormatFileSize(int64_t size);
std::string FormatDate(int year, int month, int day);
std::string FormatFileDate(const ListerState& st, uint32_t packed);
std::string PadRight(std::string_view s, size_t width);
// The six header lines of a new listing (code page 437).
const std::vector<std::string>& ListingHeader();
// The entry line of a file without its description.
std::string EntryLineStart(std::string_view name, int64_t size, std::string_view dateText);
// The name part of a listing line: its first 12 characters without blanks at both ends.
std::string ListedName(std::string_view line);
// Reads the whole listing through an open handle; stops at an end-of-file mark as the text
// reader does (what stands behind it is not part of the listing).
bool ReadAll(int handle, std::string& out);
// Splits a text into lines as the text reader does (CR LF, a lone CR or a lone LF ends a line),
// but keeps every line whole, however long.
std::vector<std::string_view> SplitLines(std::string_view text);
// Reads the listing once (in large reads, not line by line) and fills st.listed.
void LoadListedNames(ListerState& st);
bool ListingHasFile(const ListerState& st, const std::string& name);
// Closes the listing so that it ends on a whole line whatever happened: a new listing takes the
// old one's place only when every write to it went through; an append that could not finish its
// last line is cut back to the last whole line. The first failure's I/O result, or 0.
int CloseListing(ListerState& st);
// The questions of the listing and the pass; kEnd with 0 (the listing closed) when the sysop
// leaves with ESC or Q.
Step BuildListing(ListerState& st);
// Whether the area's listing exists (an interrupted check's copy put back first).
bool ListingExists(ListerState& st);
// The pass over the area's directory with the options set: a new listing's header, then an entry
// for each file not yet listed that gets a description; kEnd with 0 (the listing closed) when
// the sysop leaves one of its questions with ESC.
Step FillListing(ListerState& st);

// ---- Check and purge -----------------------------------------------------------------------

// An entry line has a comma in column 18 and, from column 24 on, its first hyphen in column 26.
bool IsEntryLine(std::string_view line);
bool HasRoomForCheck(ListerState& st);
void CheckListing(ListerState& st);

// ---- Descriptions ---------------------------------------------------------------------------

std::string ProperCase(std::string_view s);
void SplitLastWord(std::string& line, std::string& carry);
// The description condensed from a FILE_ID.DIZ text.
std::string DescriptionFromDiz(std::string_view text);
// The description of the file just found (nothing when none was accepted), and whether the sysop
// left a line of it with ESC (the pass ends after this file).
struct FileDescription {
  std::optional<std::string> text;
  bool escaped = false;
};
FileDescription GetFileDescription(ListerState& st, const platform::dos::SearchRec& file,
                                   const std::string& entryLine);

// ---- The program ---------------------------------------------------------------------------

// The whole run. Its state is made at the start and lives until the exit procedure has run.
void RunFileLister(const DizOptions& diz);
// "--area N|all [--new|--append] [--date file|today] [--purge] --yes": the listings of the areas
// as the interactive run makes them with descriptions from FILE_ID.DIZ and every file added.
void RunUnattendedLister(const DizOptions& diz, const std::vector<std::string>& args);

// True for the temporary name of a file being written whole ("TW", six hexadecimal digits,
// ".$$$"), which the scan never offers.
bool IsWholeWriteTempName(std::string_view name);

}  // namespace filelist
