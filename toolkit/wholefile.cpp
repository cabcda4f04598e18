#include "toolkit/wholefile.h"

#include <cstdio>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace toolkit {

WholeFileWrite::WholeFileWrite(std::string_view target) : target_(target) {
  const size_t cut = target_.find_last_of("\\:");
  char name[16];
  std::snprintf(name, sizeof name, "TW%06X.$$$", platform::ProcessId() & 0xFFFFFFu);
  temp_ = (cut == std::string::npos ? std::string() : target_.substr(0, cut + 1)) + name;
  platform::NameInMessages(temp_, target_);  // a failure is the target's, for whoever reads it
}

WholeFileWrite::~WholeFileWrite() {
  platform::NameInMessages(temp_, "");
  if (committed_) return;
  platform::dos::Erase(temp_);
}

platform::dos::Status WholeFileWrite::Commit() {
  platform::dos::Status moved = platform::dos::ReplaceFile(temp_, target_);
  committed_ = moved.ok();
  return moved;
}

void ReportFailedWrite(std::string_view name, int code) {
  // Told once the screen is put away: written now it would land in the middle of the screen.
  platform::TellAtEnd(std::string(name) + ": the write failed (error " + std::to_string(code) +
                      "); the file was left as it was");
}

}  // namespace toolkit
