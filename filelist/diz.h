// The "FILE_ID.DIZ" member of an archive, read into memory: no shell, no working file, nothing
// written anywhere.
//
// The archive library (libarchive) reads the member when it can: ZIP with store, deflate, bzip2,
// LZMA, zip64. A member whose compression the library refuses (PKZIP 1.x shrink, reduce and
// implode, Deflate64) is read by Info-ZIP's "unzip -p", started directly with an argument vector,
// in its own session, with a clean environment, a time limit and an output size limit. Only a
// member at the archive's top level whose name is FILE_ID.DIZ in any case counts; a member larger
// than the size limit is cut there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fdio.h"

namespace filelist {

// The work the library may do in one archive: bytes decompressed (what the archive reader is fed
// behind a compression filter, or the data of the members it decompresses itself while looking
// for the member) and time, whichever runs out first. Past either the archive counts as one
// without a member.
struct WorkLimits {
  int64_t bytes = int64_t{256} << 20;
  int ms = 10000;
};

struct DizOptions {
  // Take the member from every archive kind the library knows, recognised by content, instead
  // of from ZIP archives only.
  bool allKinds = false;
  // Host path of Info-ZIP's unzip (empty: no fallback).
  std::string unzipPath;
  // Host path of Debian's arj, for compressed ARJ members (empty: those give no member).
  std::string arjPath;
  int timeLimitMs = 10000;
  size_t sizeLimit = 64 * 1024;
  WorkLimits work;
};

// The options of a real run: TWDIZ=all switches on allKinds; unzip and arj are looked up on PATH.
DizOptions DizOptionsFromEnvironment();

// What the library made of an archive.
enum class LibraryRead {
  kFound,        // the member was read (cut at the size limit)
  kNoMember,     // a readable archive without a top-level FILE_ID.DIZ
  kRefused,      // the member is there but its compression is one the library does not read
  kEncrypted,    // the member is encrypted
  kDamaged,      // not an archive the library reads, or damaged
  kTooMuchWork,  // the work limits ran out first, or compression filters are stacked
};

// Reads the member with the library. memberName receives the member's own spelling when the
// member exists. zipOnly: only the ZIP format is tried.
LibraryRead ReadDizWithLibrary(const platform::HostReadFile& file, bool zipOnly, size_t sizeLimit,
                               std::string* text, std::string* memberName,
                               const WorkLimits& work = {});

// The member's text of an archive, or nothing (no member, encrypted, damaged, not an archive).
// The archive is an area file opened through the file services (platform::dos::OpenReadOnly), so
// that a link swapped in for it can never make the lister read a file outside the drives.
std::optional<std::string> ReadFileIdDiz(const platform::HostReadFile& archive,
                                         const DizOptions& opt);

}  // namespace filelist
