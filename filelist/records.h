// The two shared records the file-listing maker reads at start-up: the node record "TWNODE.DAT"
// (current directory) and the system record "TWSYSTEM.DAT" (the node's work files directory).
// Each is one read of record 0 with the open mode in force, no retry; the caller shows the
// read error box when a read fails.
#pragma once

#include <string_view>

#include "nodecfg/noderecord.h"
#include "syscfg/sysrecord.h"

namespace twfbbs {

using NodeRecord = twnodcfg::NodeRecord;
using SystemRecord = twsyscfg::SystemRecord;

// True when record 0 of "TWNODE.DAT" was read whole into rec.
bool ReadNodeRecordOnce(NodeRecord& rec);
// True when record 0 of the named system record file was read whole into rec.
bool ReadSystemRecordOnce(std::string_view fileName, SystemRecord& rec);

// The fields this program uses.
std::string WorkFilesPath(const NodeRecord& n);
std::string DisplayFilesPath(const NodeRecord& n);
bool AnsiGraphics(const NodeRecord& n);
uint8_t FileDescriptionLines(const SystemRecord& s);
void SetFileDescriptionLines(SystemRecord& s, uint8_t lines);
bool ConvertFileDescription(const SystemRecord& s);

}  // namespace twfbbs
