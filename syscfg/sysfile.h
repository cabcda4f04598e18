// "TWSYSTEM.DAT" in the current directory as the system editor uses it: the program's one system
// record, the start-up check with the offer to create a missing file, and reading and writing
// record 0 through the record library. Every open is read/write deny-none so that running BBS
// nodes are never shut out; a write holds a lock on the record's 256 bytes. There are no retries:
// a sharing conflict is an error at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "bbsdata/recordfile.h"
#include "bbsdata/systemrecord.h"

namespace syscfg {

using bbsdata::Field;
using bbsdata::SystemRecord;
namespace sysfield = bbsdata::sysfield;

// The state of one run of the editor.
struct SystemEditor {
  SystemRecord record;  // the one record in memory
  // The record as it was last read from or written to the file: what the editor has changed
  // since is told by comparing the record in memory with it.
  SystemRecord base;
};

// Start-up check: reads record 0 into memory; a missing file is offered for creation with the
// defaults (30 seconds to answer); a short file ends the program as corrupted (exit code 1).
void EnsureSystemFile(SystemEditor& s);

// Reads record 0 into memory, or shows the read error and ends the program with exit code 1.
void ReadSystemRecord(SystemEditor& s);

// Writes the record in memory over record 0 under a lock of its 256 bytes. Record 0 is read again
// under the lock first: fields changed in memory since the record was read or last written replace
// those on disk, every other field keeps what another program (a BBS node) may have written
// meanwhile, and the record in memory becomes the one written. A record another node holds
// locked is not written (lockRequired). Returns what happened; a failure leaves the file and the
// record last written as they were. Nothing is shown: the program decides what a failure means.
bbsdata::WriteResult WriteSystemRecord(SystemEditor& s);

}  // namespace syscfg
