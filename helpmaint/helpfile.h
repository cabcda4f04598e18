// Reading and writing "TARNWICK.HLP" through the run-time's record file.
//
// Failures come back as a false result with the DOS or run-time error number in *ioError (0 when
// the request itself was refused, such as a record index that does not exist); the I/O result is
// left clear.
#pragma once

#include <cstdint>

#include "helpmaint/helprecord.h"
#include "platform/dos/dosfile.h"

namespace helpmaint {

enum class HelpFileAccess {
  kNone,       // neither opened nor created
  kReadWrite,  // opened (or created empty) for reading and writing
  kReadOnly,   // the file exists but may only be read (read-only attribute, or held by another)
};

// Opens "TARNWICK.HLP" in the current directory with records of 366 bytes, sharing deny-none so
// that the BBS nodes can go on reading it. A file that does not exist is created empty. A file
// that exists but cannot be opened for writing is opened for reading only and never truncated.
HelpFileAccess OpenHelpFile(platform::RecordFile& file, int* ioError = nullptr);

// Number of whole records (a short piece at the end is no record), or -1 on an I/O error.
int32_t HelpRecordCount(platform::RecordFile& file, int* ioError = nullptr);

// Reads record index (0-based) into rec; false for an index outside 0..count-1 or an I/O error,
// rec then unchanged.
bool ReadHelpRecord(platform::RecordFile& file, int32_t index, HelpRecord& rec,
                    int* ioError = nullptr);

// Writes rec at index (0-based); index = count appends. An index beyond the end is refused so
// that no gap of undefined records can appear.
bool WriteHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& rec,
                     int* ioError = nullptr);

// The writes of the maintainers on several nodes are taken one at a time: an add and a change
// hold the writer's turn on the file (platform::dos::WriterTurn; readers are never held up) while
// they look at the file and write. Another maintainer's turn is waited for, up to 10 seconds.

// Appends rec after the last record as the file is at this moment; *index gets where it landed.
bool AppendHelpRecord(platform::RecordFile& file, const HelpRecord& rec, int32_t* index,
                      int* ioError = nullptr);

enum class ChangeResult {
  kWritten,
  kChangedElsewhere,  // the stored record is no longer asRead: it is kept, rec is not written
  kGone,              // the record is no longer in the file
  kFailed,            // an I/O error, in *ioError
};
// Writes rec over record index when the record stored there is still asRead (as the sysop's
// edit began from it).
ChangeResult ChangeHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& asRead,
                              const HelpRecord& rec, int* ioError = nullptr);

}  // namespace helpmaint
