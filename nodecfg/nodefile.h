// "TWNODE.DAT" as the node editor uses it: the state of a run (the one node record in memory, the
// home directory, the last DOS result) and the start-up check, reading and writing through the
// record library with the editor's retry rule (sharing conflicts are retried for up to 10 s).
#pragma once

#include <cstdint>
#include <string>

#include "bbsdata/noderecord.h"
#include "bbsdata/recordfile.h"

namespace nodecfg {

using bbsdata::DefaultNodeRecord;
using bbsdata::Field;
using bbsdata::NodeRecord;
namespace nodefield = bbsdata::nodefield;

// The state of one run of the editor.
struct NodeEditor {
  NodeRecord node;
  NodeRecord base;          // the record as last read or written: what the sysop's changes are to
  std::string homeDir;      // current directory at start with one trailing "\"
  int lastResult = 0;       // last DOS result of the node file routines
  bool recordRead = false;  // the record in memory came from the file (or is a new file's)
};

// Takes the home directory.
void TakeHomeDir(NodeEditor& s);

// Fills the node record from record 0. An open that fails, or a read that fails other than by a
// sharing conflict (a file shorter than one record, for example), shows the read error and ends
// the program with exit code 1. A read still refused after 10 seconds keeps the record as it was;
// when no record has been read yet there is nothing to keep, and that is the read error too (a
// record never read must not be edited and written over the file).
void ReadNodeRecord(NodeEditor& s);
// Writes the node record over record 0 under a lock of its 256 bytes. Under the lock the record
// is read again and only the fields changed since it was last read or written are put over it,
// so a change another node or a command-line run made meanwhile stays. Returns what happened (the
// DOS result is also kept in lastResult); nothing is shown. A failure leaves the file as it was.
bbsdata::WriteResult WriteNodeRecord(NodeEditor& s);
// The start-up check: reads an existing file, or offers to create a missing one (30 seconds to
// answer); a declined offer ends the program with exit code 1. A new file appears only whole, with
// the default record; a failed creation leaves no file and is the run-time error.
void EnsureNodeFile(NodeEditor& s);

}  // namespace nodecfg
