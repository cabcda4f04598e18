#include "filelist/arj.h"

#include <algorithm>
#include <cstdint>

#include "platform/child.h"
#include "platform/fdio.h"

namespace filelist {
namespace {

// ARJ archives of a file area are small; the headers of a larger one are not looked at.
constexpr size_t kMaxArchive = 64 * 1024 * 1024;
constexpr uint8_t kGarbled = 0x01;
constexpr uint8_t kDirectory = 3;

uint32_t Le(std::string_view s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

bool IsDizName(std::string_view name) {
  constexpr std::string_view kDiz = "FILE_ID.DIZ";
  if (name.size() != kDiz.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kDiz[i]) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeArj(std::string_view head) {
  return head.size() >= 2 && static_cast<uint8_t>(head[0]) == 0x60 &&
         static_cast<uint8_t>(head[1]) == 0xEA;
}

std::optional<ArjMember> FindArjDiz(std::string_view a) {
  size_t pos = 0;
  for (bool first = true;; first = false) {
    if (pos + 4 > a.size() || !LooksLikeArj(a.substr(pos))) return std::nullopt;
    const size_t size = Le(a, pos + 2, 2);
    if (size == 0) return std::nullopt;  // end of the archive
    const size_t basic = pos + 4;
    if (size < 30 || size > 2600 || basic + size + 4 > a.size()) return std::nullopt;
    const size_t firstSize = static_cast<uint8_t>(a[basic]);
    if (firstSize < 30 || firstSize > size) return std::nullopt;
    ArjMember m;
    const uint8_t flags = static_cast<uint8_t>(a[basic + 4]);
    m.method = static_cast<uint8_t>(a[basic + 5]);
    const uint8_t type = static_cast<uint8_t>(a[basic + 6]);
    m.compressedSize = Le(a, basic + 12, 4);
    m.garbled = (flags & kGarbled) != 0;
    const std::string_view rest = a.substr(basic + firstSize, size - firstSize);
    m.name = std::string(rest.substr(0, rest.find('\0')));
    pos = basic + size + 4;  // past the header's CRC
    // Extended headers: a size, its bytes and their CRC, until a size of 0.
    for (;;) {
      if (pos + 2 > a.size()) return std::nullopt;
      const size_t ext = Le(a, pos, 2);
      pos += 2;
      if (ext == 0) break;
      pos += ext + 4;
    }
    if (first) continue;  // the archive's own header carries no data
    m.dataOffset = pos;
    if (m.dataOffset + m.compressedSize > a.size()) return std::nullopt;
    pos += m.compressedSize;
    const bool topLevel = m.name.find_first_of("/\\") == std::string::npos;
    if (type != kDirectory && topLevel && IsDizName(m.name)) return m;
  }
}

std::optional<std::string> ArjPrintedMember(std::string_view out, bool cut) {
  constexpr std::string_view kStart = " to STDOUT  ";
  const size_t start = out.find(kStart);
  if (start == std::string_view::npos || out.find("Extracting ") > start) return std::nullopt;
  std::string_view body = out.substr(start + kStart.size());
  if (cut) return std::string(body);
  // "OK", blanks, a line end, then "     1 file(s)" and a line end.
  constexpr std::string_view kOneFile = " 1 file(s)\n";
  if (!body.ends_with(kOneFile)) return std::nullopt;
  body.remove_suffix(kOneFile.size());
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  if (!body.ends_with('\n')) return std::nullopt;
  body.remove_suffix(1);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  if (!body.ends_with("OK")) return std::nullopt;
  body.remove_suffix(2);
  return std::string(body);
}

std::optional<std::string> ReadArjDiz(const platform::HostReadFile& file, const DizOptions& opt) {
  // Most files that reach here are no archives at all: two bytes tell.
  char head[2] = {0, 0};
  if (file.ReadAt(head, 2, 0) != 2 || !LooksLikeArj(std::string_view(head, 2))) return std::nullopt;
  std::string archive;
  if (!platform::ReadHostFile(file, kMaxArchive, &archive)) return std::nullopt;
  const auto m = FindArjDiz(archive);
  if (!m || m->garbled) return std::nullopt;
  if (m->method == 0)
    return archive.substr(m->dataOffset, std::min(m->compressedSize, opt.sizeLimit));
  if (opt.arjPath.empty()) return std::nullopt;
  // "/dev/fd/3." : arj adds ".ARJ" to a name without an extension; the final dot says there is
  // none. The member's own spelling holds no pattern character.
  const auto res =
      platform::RunChild({opt.arjPath, "p", "-i", "-y", "/dev/fd/3.", m->name},
                         {.timeMs = opt.timeLimitMs, .outputBytes = opt.sizeLimit + 4096}, &file);
  if (!res || (!res->cut && res->status != 0)) return std::nullopt;
  auto text = ArjPrintedMember(res->out, res->cut);
  if (text && text->size() > opt.sizeLimit) text->resize(opt.sizeLimit);
  return text;
}

}  // namespace filelist
