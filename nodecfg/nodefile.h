// Access to "TWNODE.DAT" for the node editor: the program-wide state (the one node record in
// memory, the home directory, the file variable, the last DOS result) and the routines that open,
// read, write and create the file under the sharing rules that let the BBS nodes use it at the
// same time. Sharing conflicts (DOS error 5) are retried for up to 10 seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nodecfg/noderecord.h"
#include "platform/dos/dosfile.h"
#include "toolkit/sharedfile.h"

namespace twnodcfg {

constexpr const char* kNodeFileName = "TWNODE.DAT";

// Mode types of the sharing modes used here (tk::SetShareMode).
constexpr uint8_t kModeWriteDenyAll = tk::ModeWriteDenyAll;
constexpr uint8_t kModeCompatible = tk::ModeCompatible;
constexpr uint8_t kModeReadWriteDenyNone = tk::ModeReadWriteDenyNone;

// Retry rule for sharing conflicts.
constexpr int kOpenRetryMs = 625;
constexpr int kWriteRetryMs = 625;
constexpr int kReadRetryMs = 500;
constexpr int kRetrySeconds = 10;

// Runs attempt until it ends with anything but DOS error 5, or until 10 seconds (seconds of the
// day, a midnight allowed for) have passed since just before the first attempt; waits retryMs
// between attempts. Returns the last attempt's result.
int RetryWhileDenied(int retryMs, const std::function<int()>& attempt);

struct ProgramState {
  NodeRecord node;
  std::string homeDir;  // current directory at start with one trailing "\"
  plat::RecordFile nodeFile;
  int lastResult = 0;       // last DOS result of the node file routines
  bool recordRead = false;  // the record in memory came from the file (or is a new file's)
};

ProgramState& State();
// Puts the program-wide state back to its start (each run of the program starts with it).
void ResetState();

// Takes the home directory and binds the file variable to "TWNODE.DAT".
void BindNodeFile();

// Sets the open mode and opens the existing file, retrying on DOS error 5 every 625 ms for up to
// 10 seconds. True when the final result is 0; the result is kept in lastResult.
bool OpenNodeFile(uint8_t modeType);
// Closes the file (the result is ignored) and puts the open mode back to compatibility.
void CloseNodeFile();
// Fills the node record from record 0. An open that fails, or a read that fails other than by a
// sharing conflict (a file shorter than one record, for example), shows the read error and ends
// the program with exit code 1. A read still refused after 10 seconds keeps the record as it was;
// when no record has been read yet there is nothing to keep, and that is the read error too (a
// record never read must not be edited and written over the file).
void ReadNodeRecord();
// Writes the node record over record 0 under a lock of its 256 bytes. Returns true when the
// record reached the file; the DOS result is kept in lastResult. A failure leaves the file as it
// was.
bool WriteNodeRecord();
// The start-up check: reads an existing file, or offers to create a missing one (30 seconds to
// answer); a declined offer ends the program with exit code 1.
void EnsureNodeFile();
// Fills the record with the defaults of a new file (directories under the home directory,
// created when missing; today's date) and writes it.
void SetNodeDefaults();

// The read error screen and exit code 1.
[[noreturn]] void NodeReadError();

}  // namespace twnodcfg
