// Kept apart from the other text helpers so that only programs that check paths link the DOS
// file services.
#include "platform/dos/dosfs.h"
#include "toolkit/text.h"

namespace toolkit {

bool DirectoryExists(std::string_view path) {
  // A bare drive ("C:") or nothing at all: that drive's root.
  if (path.empty() || path == "\\") return true;
  if ((path.size() == 2 || path.size() == 3) && path[1] == ':' &&
      (path.size() == 2 || path[2] == '\\')) {
    const char d = UpCase(path[0]);
    if (d < 'A' || d > 'Z') return false;
    return platform::dos::GetCurDir(d - 'A' + 1).ok();
  }
  // Looked up as an entry of its parent, never entered: changing into it and back fails when the
  // way back is longer than DOS can name, and would leave the program in another directory.
  if (path.find_first_of("*?") != std::string_view::npos) return false;
  platform::dos::SearchRec rec;
  const uint8_t mask =
      platform::dos::kAttrDirectory | platform::dos::kAttrHidden | platform::dos::kAttrSystem;
  return platform::dos::FindFirst(path, mask, &rec).ok() &&
         (rec.attr & platform::dos::kAttrDirectory);
}

bool CheckPath(std::string& path) {
  path = StripTrailingBackslash(path);
  // A drive's root cannot be created.
  const bool bareDrive = path.empty() || (path.size() == 2 && path[1] == ':');
  bool ok = DirectoryExists(path);
  if (!ok && !bareDrive) ok = platform::dos::MakeDir(path).ok();
  path = EnsureTrailingBackslash(path);
  return ok;
}

}  // namespace toolkit
