// DOS file services on the host file system.
//
// Names are DOS paths as the BBS records hold them: optional drive letter and colon, "\"
// separators, any case, code page 437 bytes. Drives map to host directories through the drive
// map (see ConfigureDrives); existing names are found case-insensitively, new names are created
// in upper case. Every call returns what happened as a Status (or a Result, which adds the call's
// value): 0 or the DOS error code, with the reason of a failure; none halts or prints.
//
// Handles are small DOS handle numbers: 0..4 are the standard devices, files get 5 and up.
// Sharing modes of the open-mode byte and region locks hold between separate processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fdio.h"

namespace platform::dos {

namespace detail {
struct Pending;
}

// DOS error codes.
constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrTooManyOpenFiles = 4;
constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrInvalidHandle = 6;
constexpr uint16_t kErrInvalidAccess = 12;
constexpr uint16_t kErrInvalidDrive = 15;
constexpr uint16_t kErrCurrentDirectory = 16;
constexpr uint16_t kErrNotSameDevice = 17;
constexpr uint16_t kErrNoMoreFiles = 18;
constexpr uint16_t kErrLockViolation = 33;
constexpr uint16_t kErrFileExists = 80;

// What a call did: code 0 on success, else the DOS error code and why, for messages: the host's
// error text ("Permission denied"), "held by another program" for a sharing or lock conflict, or
// what the code means.
struct Status {
  uint16_t code = 0;
  std::string reason;
  bool ok() const { return code == 0; }
  explicit operator bool() const { return ok(); }
};
// A failure with its reason; with none given, what the code means.
Status Fail(uint16_t code, std::string reason = {});
// The reason of a failure that a sharing mode or lock of another handle caused (worth retrying).
constexpr char kHeldElsewhere[] = "held by another program";

// A call's value and what happened. A failed call's value is -1 for a handle, count or position,
// else zero or empty.
template <typename T>
struct Result : Status {
  T value = Failed();
  Result(T v) : value(std::move(v)) {}        // NOLINT: a success converts from its value
  Result(Status s) : Status(std::move(s)) {}  // NOLINT: and a failure from its status
  static T Failed() {
    if constexpr (std::is_signed_v<T>)
      return T(-1);
    else
      return T{};
  }
};

// File attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrAny = 0x3F;

// Drive map. Read from the TWDRIVES setting ("C=/srv/bbs;D=/mnt/cdrom:ro", ":ro" marking a
// read-only medium); with no setting,
// drive C: is the host's current directory at start-up and the current directory is C:\.
// Called once by RunMain; tests call it to point the drives at a scratch directory.
// A malformed setting fails (code 1, the reason saying what is wrong) and leaves the map
// unchanged.
Status ConfigureDrives(std::string_view setting);
// Maps a host directory (a door's drop file directory named on its command line) as a further
// read-only drive, the first free letter from D:. The current drive stays.
struct ExtraDrive {
  enum Result { kMapped, kMissing, kNotADirectory, kNoLetter } result = kMissing;
  int drive = 0;       // 1 = A:, when mapped
  std::string reason;  // else why not
};
ExtraDrive MapExtraDrive(const std::string& hostPath);
// Host path of a DOS path (resolved case-insensitively where the names exist; a missing last
// component is spelt in upper case); code 3 for a path that leaves
// the mapped drives, a drive with no mapping, a device name, an empty name, a bad character, a
// directory on the way that does not exist, or a name longer than 64 characters.
Result<std::string> HostPath(std::string_view dosPath);
// The whole DOS path of a name (drive, directories from the root) and its host path, as far as
// the drive map tells it; for a name that is no DOS path at all, the name as given and no host
// path.
void DescribePath(std::string_view name, std::string* dosPath, std::string* hostPath);

// DOS version reported to programs (a version with file sharing unless a test sets another).
struct Version {
  uint8_t major = 6;
  uint8_t minor = 22;
};
Version DosVersion();
void SetDosVersion(Version v);

// Handle operations. mode is the DOS open-mode byte: access in bits 0-2 (0 read, 1 write,
// 2 read/write), sharing in bits 4-6 (0 compatibility, 1 deny all, 2 deny write, 3 deny read,
// 4 deny none); bit 7 is ignored. Returns the handle, or -1 with 2 (no such file), 3 (bad path),
// 4 (no free handle), 5 (a directory or device, a read-only file opened for writing, or a sharing
// conflict with another open of the file), 12 (a bad access or sharing value).
Result<int> Open(std::string_view name, uint8_t mode);
// Creates or truncates; the new handle is read/write in compatibility mode until closed. An
// existing file that another handle holds with a sharing mode, or that is read-only, is refused
// with 5 and left as it is. attr may carry read-only, hidden and system.
// access kOwnerAndGroup makes a file that other users of the host can never open, not even for
// the moment after its creation (it holds the sysop's secrets); an existing file that cannot be
// closed to them (another user's) is refused with 5.
enum class HostAccess { kAsUmask, kOwnerAndGroup };
Result<int> Create(std::string_view name, uint8_t attr, HostAccess access = HostAccess::kAsUmask);
// Creates a file that does not exist yet (DOS's create new file): a name that exists already, as
// anything, is left as it is and refused with 80. Otherwise as Create.
Result<int> CreateNew(std::string_view name, uint8_t attr);
// Reading or writing bytes that another handle has locked fails with 5. A write of 0 bytes sets
// the file's size to the file pointer; a full disk makes a write short.
Result<int32_t> Read(int handle, void* buf, uint16_t count);
Result<int32_t> Write(int handle, const void* buf, uint16_t count);
// origin 0 start, 1 current, 2 end; returns the new position, or -1.
Result<int64_t> Seek(int handle, int32_t offset, int origin);
// Handles 0..4 (the standard devices) are never closed; an unknown handle gives 6.
Status Close(int handle);
// Locks or unlocks a byte range; a conflict with another handle's lock fails at once with 33, as
// does a lock overlapping one of the same handle and an unlock that does not name exactly a
// region the handle locked. Closing the handle, or the end of its process, drops its locks.
Status LockRange(int handle, uint32_t offset, uint32_t length, bool unlock);
// Packed DOS date (high word) and time (low word) of an open file's last modification.
Result<uint32_t> FileDateTime(int handle);
// True when the name (a link followed as Open follows it) is still the very file open on handle,
// and not one put in its place since (ReplaceFile) or nothing.
bool SameFile(int handle, std::string_view name);

// The writer's turn on an open file: among the programs that take it, one at a time looks at the
// file and writes it, while readers and region locks are never held up (it locks no byte of the
// file's data). The handle must be open for writing (5 otherwise). A turn held elsewhere is tried
// again every retryMs on the program's clock for up to waitMs, then given up with 33. The turn
// is given back when the object goes (before the handle is closed), or with the handle, or at
// the end of the process.
class WriterTurn {
 public:
  WriterTurn(int handle, int64_t waitMs, int64_t retryMs);
  ~WriterTurn();
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;
  bool held() const { return status_.ok(); }
  const Status& status() const { return status_; }

 private:
  int handle_;
  Status status_;
};

// A host file opened for reading through the same guard as Open (the walk from the drive's root,
// links followed only into the drives, a link swapped in meanwhile refused by the kernel), for
// readers that hand a host descriptor on: an archive library, a child program's descriptor 3.
// Only a regular file opens (5 otherwise, so a pipe put in its place never blocks the reader);
// no sharing mode is taken. A failed open gives a file that is not ok().
Result<HostReadFile> OpenReadOnly(std::string_view name);
struct SearchRec;
// The same for the entry a directory search has just found (name: its DOS path), opened in the
// directory the search holds, without walking the path again; a link there is walked as
// OpenReadOnly walks it.
Result<HostReadFile> OpenFound(const SearchRec& rec, std::string_view name);

// Names and directories. Erase and rename refuse (5) a file that is open anywhere; rename refuses
// an existing target (5) and another drive (17).
Status Erase(std::string_view name);
Status Rename(std::string_view from, std::string_view to);
// Puts the file from in the place of to (same drive) with the host's rename, replacing a file
// there even while another handle has it open (that reader keeps reading the old file): a file
// written whole under a temporary name so appears under its own name at once, never in part.
// A read-only target or one that is no regular file is refused (5).
Status ReplaceFile(std::string_view from, std::string_view to);

// A file written whole: its new contents go to the temporary name (in the target's directory:
// "TW", six hexadecimal digits of the process id, ".$$$", so that two nodes never meet), which
// names a file of this process alone. Create of that name makes the file unnamed in the
// directory where the file system allows (O_TMPFILE), else under the name, held by this process
// for as long as the object lives; Commit puts it in the target's place as ReplaceFile does (a
// missing target appears at once whole, an existing one is replaced by the host's rename), and
// an object that goes uncommitted leaves nothing. So a killed writer leaves no temporary file
// behind, and a named one left where the file system has no unnamed files (or by a writer killed
// in the instant between naming and renaming) is erased by the next whole-file write in that
// directory, as is any such name that no living writer holds.
class WholeFile {
 public:
  explicit WholeFile(std::string_view target);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  const std::string& tempName() const { return temp_; }
  // Close every handle of the temporary file first. On failure (2 when nothing was created
  // under the temporary name) the target is left as it was.
  Status Commit();

 private:
  std::string target_;
  std::string temp_;
  detail::Pending* pending_ = nullptr;  // owned by the services' list of pending writes
  bool committed_ = false;
};
// Erases, in the directory of the DOS file name, the temporary files of whole-file writes that
// no living writer holds (WholeFile does it itself).
void SweepTemporaries(std::string_view nameInDirectory);

Status MakeDir(std::string_view path);
Status RemoveDir(std::string_view path);
// Changes the current directory; a drive letter in the path also changes the current drive.
Status ChangeDir(std::string_view path);
// Current directory of a drive (0 = current drive, 1 = A, 3 = C) as "C:\PATH" without a
// trailing "\" except for the root "C:\".
Result<std::string> GetCurDir(int drive);
// Current drive, 0 = A, 2 = C.
int GetDrive();
bool SetDrive(int drive);
// Free bytes on a drive (0 = current), or -1 for an invalid drive.
int64_t DiskFree(int drive);
// True for a drive (0 = current, 1 = A) the drive map marks read-only: every open for writing,
// create, erase, rename, make and remove directory on it fails with 5 (access denied), as on a
// CD-ROM, whatever the host's permissions (also for root).
bool DriveReadOnly(int drive);

// Directory search.
struct SearchRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS date and time
  int32_t size = 0;
  std::string name;  // 8.3 name in upper case
  // search state
  std::string hostDir;
  std::shared_ptr<const int> dir;  // the directory searched, held open for the whole search
  std::string pattern;             // 11-character form of the name pattern
  uint8_t mask = 0;
  size_t next = 0;
  std::vector<std::pair<std::string, std::string>> entries;  // (DOS name, host name)
  std::function<bool(const std::string&)> skip;
};
// Entries without hidden, system or directory attributes are always found; those with them only
// when attrMask has the bit. Host names that are not valid 8.3 names are never found. No (more)
// match gives 18, a missing directory 3. Names for which skip (when given) answers true are
// passed over before anything else is looked up about them: a caller that knows most names
// already pays for the others only.
Status FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec* rec,
                 std::function<bool(const std::string&)> skip = {});
Status FindNext(SearchRec* rec);

// Packed date and time.
struct DosDateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
uint32_t PackTime(const DosDateTime& dt);
DosDateTime UnpackTime(uint32_t packed);
// System date and time: the program's clock (platform/clock.h) in local time.
DosDateTime Now();

}  // namespace platform::dos
