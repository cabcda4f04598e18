// Writing a file so that it appears only whole: the new contents go to a temporary file of this
// program's own in the same directory (platform::dos::WholeFile), which then takes the file's
// place. A write that fails, or a program killed while writing, leaves the file as it was (or
// absent), never cut short, and no temporary file behind; a node that has the old file open
// goes on reading the old contents.
//
//   toolkit::WholeFileWrite whole("C:\\BBS\\MAIN10.CLR");
//   out.Assign(whole.tempName()); out.Rewrite(); ... out.Close();
//   if (const platform::dos::Status moved = whole.Commit(); !moved) ...
//
// A WholeFileWrite that is not committed leaves nothing when it goes (also when a run-time error
// unwinds the program); close the temporary file before that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dosfs.h"

namespace toolkit {

class WholeFileWrite {
 public:
  explicit WholeFileWrite(std::string_view target);
  ~WholeFileWrite();
  WholeFileWrite(const WholeFileWrite&) = delete;
  WholeFileWrite& operator=(const WholeFileWrite&) = delete;

  // In the target's directory: "TW", six hexadecimal digits of the process id, ".$$$", so that
  // programs on two nodes never write the same temporary file.
  const std::string& tempName() const { return file_.tempName(); }
  // The closed temporary file takes the target's place. On failure the target is left as it was.
  platform::dos::Status Commit() { return file_.Commit(); }

 private:
  platform::dos::WholeFile file_;
};

// The line a failed save adds at the end (platform::TellAtEnd), beside the program's own report:
// "<name>: the write failed (error <code>); the file was left as it was".
void ReportFailedWrite(std::string_view name, int code);

}  // namespace toolkit
