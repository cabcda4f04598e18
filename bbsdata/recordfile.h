// Reading and writing record 0 of the BBS's record files, under the sharing rules that let the
// nodes of a running BBS use them at the same time: every read opens deny-none, a write holds a
// region lock of the record while it writes.
//
// A program that only looks at a record (the menu maker, the file lister) reads it without retry:
//
//   bbsdata::NodeRecord node;
//   const bbsdata::ReadResult r = bbsdata::ReadNodeRecord(node);
//   if (r.open != 0) ...     // no file, or it cannot be opened (DOS error code)
//   else if (r.read != 0) ...// 100: shorter than one record; 5: a node holds the record locked
//
//   bbsdata::SystemRecord sys;
//   if (!bbsdata::ReadSystemRecord(sys).ok()) ...
//
// Nothing here prints or halts (but for the run-time error of a failed positioning): each program
// turns a failed result into its own messages and exit code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "bbsdata/noderecord.h"
#include "bbsdata/systemrecord.h"
#include "platform/dos/dosfs.h"
#include "toolkit/sharedfile.h"

namespace bbsdata {

// How an open, a read or a write meets another node's sharing conflict (DOS error 5): tried again
// until `seconds` have passed, or not at all (seconds 0).
struct RetryRule {
  int seconds = 0;
  int openEveryMs = 0;
  int readEveryMs = 0;
  int writeEveryMs = 0;
};
constexpr RetryRule kNoRetry{};
// The node editor's rule for its own record.
constexpr RetryRule kNodeEditorRetry{10, 625, 500, 625};

// Runs attempt until it ends with anything but DOS error 5, or until `seconds` (seconds of the
// day, a midnight allowed for) have passed since just before the first attempt; waits everyMs
// between attempts on the one clock. With seconds 0 it runs attempt once. Returns the last
// attempt's result.
int RetryWhileDenied(int seconds, int everyMs, const std::function<int()>& attempt);

struct ReadOptions {
  // The open's access and sharing (toolkit::SetShareMode mode type); always deny-none, so that
  // running nodes are never shut out. Read-only also works on a read-only file.
  uint8_t modeType = toolkit::kModeReadDenyNone;
  RetryRule retry = kNoRetry;
};

// What a read came to: the DOS result of the open, and the I/O result of the read (0 when the
// open failed): 100 for a file shorter than one record, 5 for a record under another's lock.
struct ReadResult {
  int open = 0;
  int read = 0;
  bool ok() const { return open == 0 && read == 0; }
};

// Reads record 0 of the named file into record (its size is the record size); record is untouched
// unless the read succeeds. The file is closed again.
ReadResult ReadRecordFile(std::string_view name, std::span<uint8_t> record,
                          const ReadOptions& options = {});

inline ReadResult ReadNodeRecord(NodeRecord& record, const ReadOptions& options = {},
                                 std::string_view name = kNodeFileName) {
  return ReadRecordFile(name, record.bytes(), options);
}
inline ReadResult ReadSystemRecord(SystemRecord& record, const ReadOptions& options = {},
                                   std::string_view name = kSystemFileName) {
  return ReadRecordFile(name, record.bytes(), options);
}

struct WriteOptions {
  uint8_t modeType =
      toolkit::kModeReadWriteDenyNone;  // toolkit::SetShareMode mode type of the open
  RetryRule retry = kNoRetry;
  // A region lock another process holds fails the write (else the write goes ahead anyway).
  bool lockRequired = false;
  // When set, record 0 is read again under the lock (a write-only mode type then opens for reading
  // too, with the same sharing) and, when that read succeeds, handed to this
  // to make the record to write (a merge of what another node wrote meanwhile).
  std::function<void(std::span<const uint8_t> onDisk)> mergeWithDisk;
};

// The merge step of a write for an editor that keeps, beside its record (mine), the record as it
// was last read or written (base): the fields changed since base come from mine, every other
// field from the disk; mine becomes the record written.
template <class Record>
std::function<void(std::span<const uint8_t>)> MergeStep(Record& mine, const Record& base,
                                                        Record (*merge)(const Record&,
                                                                        const Record&,
                                                                        const Record&)) {
  return [&mine, &base, merge](std::span<const uint8_t> onDisk) {
    typename Record::Image current{};
    std::copy_n(onDisk.begin(), std::min(onDisk.size(), current.size()), current.begin());
    mine = merge(base, mine, Record(current));
  };
}

struct WriteResult {
  enum class Step { kNone, kOpen, kLock, kWrite };
  Step failed = Step::kNone;  // the step that failed
  int code = 0;               // its DOS or I/O result
  bool ok() const { return failed == Step::kNone; }
};

// Writes record over record 0 of the named file under a region lock of its bytes; a failure
// leaves the file as it was.
WriteResult WriteRecordFile(std::string_view name, std::span<uint8_t> record,
                            const WriteOptions& options);

// Creates the named file (or truncates it) holding record, or nothing when record is empty;
// access as platform::dos::Create, from the first byte on. Returns 0 once the file is in place,
// else the error number (the failed write told at the end, the file left as it was); the caller
// ends the run with it as its run-time error.
int CreateRecordFile(std::string_view name, std::span<const uint8_t> record,
                     platform::dos::HostAccess access = platform::dos::HostAccess::kAsUmask);

}  // namespace bbsdata
