#include "toolkit/wholefile.h"

#include <unistd.h>

#include <cstdio>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace tk {

WholeFileWrite::WholeFileWrite(std::string_view target) : target_(target) {
  const size_t cut = target_.find_last_of("\\:");
  char name[16];
  std::snprintf(name, sizeof name, "TW%06X.$$$", static_cast<unsigned>(::getpid()) & 0xFFFFFFu);
  temp_ = (cut == std::string::npos ? std::string() : target_.substr(0, cut + 1)) + name;
  plat::NameInMessages(temp_, target_);  // a failure is the target's, for whoever reads it
}

WholeFileWrite::~WholeFileWrite() {
  plat::NameInMessages(temp_, "");
  if (committed_) return;
  uint16_t err = 0;
  plat::dos::Erase(temp_, &err);
}

bool WholeFileWrite::Commit(uint16_t* err) {
  if (!plat::dos::ReplaceFile(temp_, target_, err)) return false;
  committed_ = true;
  return true;
}

void ReportFailedWrite(std::string_view name, int code) {
  // Told once the screen is put away: written now it would land in the middle of the screen.
  plat::TellAtEnd(std::string(name) + ": the write failed (error " + std::to_string(code) +
                  "); the file was left as it was");
}

}  // namespace tk
