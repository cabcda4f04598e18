// FILE_ID.DIZ of an ARJ archive, which the archive library does not read. The headers are read
// here: the member must be a file at the archive's top level, named FILE_ID.DIZ in any case, and
// not garbled (encrypted). A stored member is read directly; a compressed one is printed by
// Debian's arj ("arj p"), started like unzip (argument vector, archive as descriptor 3, limits),
// whose own lines around the member are taken off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "filelist/diz.h"

namespace filelist {

// True when the file starts with an ARJ header.
bool LooksLikeArj(std::string_view head);

struct ArjMember {
  std::string name;  // as stored
  int method = 0;    // 0 stored, 1-4 compressed
  bool garbled = false;
  size_t dataOffset = 0;
  size_t compressedSize = 0;
};

// The top-level FILE_ID.DIZ of an ARJ archive image; nothing when it has none or the headers are
// damaged.
std::optional<ArjMember> FindArjDiz(std::string_view archive);

// The member as "arj p" prints it between its own lines; nothing when the output is not of that
// form with exactly one file.
std::optional<std::string> ArjPrintedMember(std::string_view out, bool cut);

// The member's text, or nothing.
std::optional<std::string> ReadArjDiz(const platform::HostReadFile& archive, const DizOptions& opt);

}  // namespace filelist
