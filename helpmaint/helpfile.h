// Reading and writing "TARNWICK.HLP" through the run-time's record file.
//
// Every operation returns a HelpIo: its value, and after a failed I/O the DOS or run-time error
// number (error 0 with the failed value: the request itself was refused, such as a record index
// that does not exist); the I/O result is left clear.
#pragma once

#include <cstdint>

#include "helpmaint/helprecord.h"
#include "platform/dos/dosfile.h"

namespace helpmaint {

template <typename T>
struct HelpIo {
  T value;
  int error = 0;
};

enum class HelpFileAccess {
  kNone,       // neither opened nor created
  kReadWrite,  // opened (or created empty) for reading and writing
  kReadOnly,   // the file exists but may only be read (read-only attribute, or held by another)
};

// Opens "TARNWICK.HLP" in the current directory with records of 366 bytes, sharing deny-none so
// that the BBS nodes can go on reading it. A file that does not exist is created empty. A file
// that exists but cannot be opened for writing is opened for reading only and never truncated.
HelpIo<HelpFileAccess> OpenHelpFile(platform::RecordFile& file);

// Number of whole records (a short piece at the end is no record), or -1 on an I/O error.
HelpIo<int32_t> HelpRecordCount(platform::RecordFile& file);

// Reads record index (0-based) into rec; false for an index outside 0..count-1 or an I/O error,
// rec then unchanged.
HelpIo<bool> ReadHelpRecord(platform::RecordFile& file, int32_t index, HelpRecord& rec);

// Writes rec at index (0-based); index = count appends. An index beyond the end is refused so
// that no gap of undefined records can appear.
HelpIo<bool> WriteHelpRecord(platform::RecordFile& file, int32_t index, const HelpRecord& rec);

// The writes of the maintainers on several nodes are taken one at a time: an add and a change
// hold the writer's turn on the file (platform::dos::WriterTurn; readers are never held up) while
// they look at the file and write. Another maintainer's turn is waited for, up to 10 seconds.

// Appends rec after the last record as the file is at this moment, unless it holds limit records
// already (another node added meanwhile): the index where it landed, or -1 (error 0 for a file
// that was full).
HelpIo<int32_t> AppendHelpRecord(platform::RecordFile& file, const HelpRecord& rec, int32_t limit);

enum class ChangeResult {
  kWritten,
  kChangedElsewhere,  // the stored record is no longer asRead: it is kept, rec is not written
  kGone,              // the record is no longer in the file
  kFailed,            // an I/O error
};
// Writes rec over record index when the record stored there is still asRead (as the sysop's
// edit began from it).
HelpIo<ChangeResult> ChangeHelpRecord(platform::RecordFile& file, int32_t index,
                                      const HelpRecord& asRead, const HelpRecord& rec);

}  // namespace helpmaint
