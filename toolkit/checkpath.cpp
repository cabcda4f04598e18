// Kept apart from the other text helpers so that only programs that check paths link the DOS
// file services.
#include "platform/dos/dosfs.h"
#include "toolkit/text.h"

namespace tk {

bool CheckPath(std::string& path) {
  path = StripTrailingBackslash(path);
  uint16_t err = 0;
  const std::string remembered = plat::dos::GetCurDir(0, &err);
  const bool haveRemembered = err == 0;

  // A bare drive ("C:") or nothing at all means that drive's root, which cannot be created.
  const bool bareDrive = path.empty() || (path.size() == 2 && path[1] == ':');
  const std::string target = bareDrive ? path + '\\' : path;

  bool ok = false;
  if (plat::dos::ChangeDir(target, &err)) {
    if (haveRemembered) plat::dos::ChangeDir(remembered, &err);
    ok = true;
  } else if (!bareDrive) {
    ok = plat::dos::MakeDir(path, &err);
  }
  path = EnsureTrailingBackslash(path);
  return ok;
}

}  // namespace tk
