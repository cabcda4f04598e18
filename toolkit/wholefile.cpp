#include "toolkit/wholefile.h"

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace toolkit {

WholeFileWrite::WholeFileWrite(std::string_view target) : file_(target) {
  platform::NameInMessages(tempName(), target);  // a failure is the target's, for whoever reads it
}

WholeFileWrite::~WholeFileWrite() {
  platform::NameInMessages(tempName(), "");
}

void ReportFailedWrite(std::string_view name, int code) {
  // Told once the screen is put away: written now it would land in the middle of the screen.
  platform::TellAtEnd(std::string(name) + ": the write failed (error " + std::to_string(code) +
                      "); the file was left as it was");
}

}  // namespace toolkit
