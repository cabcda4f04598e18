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
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dosfs.h"

namespace filelist {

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
};

// The options of a real run: TWDIZ=all switches on allKinds; unzip and arj are looked up on PATH.
DizOptions DizOptionsFromEnvironment();

// What the library made of an archive.
enum class LibraryRead {
  kFound,      // the member was read (cut at the size limit)
  kNoMember,   // a readable archive without a top-level FILE_ID.DIZ
  kRefused,    // the member is there but its compression is one the library does not read
  kEncrypted,  // the member is encrypted
  kDamaged,    // not an archive the library reads, or damaged
};

// Reads the member with the library. memberName receives the member's own spelling when the
// member exists. zipOnly: only the ZIP format is tried. The archive is read from its start.
LibraryRead ReadDizWithLibrary(const platform::dos::ReadOnlyFile& archive, bool zipOnly,
                               size_t sizeLimit, std::string* text, std::string* memberName);

// What a child program wrote and how it ended.
struct ChildOutput {
  std::string out;   // at most the size limit
  int status = -1;   // exit code; -1 when it did not end by itself
  bool cut = false;  // it wrote more than the limit and was stopped there
};

// Runs argv[0] with argv (no shell, no PATH search), stdin from /dev/null, stderr discarded, in a
// new session without a controlling terminal, with an environment of PATH and LC_ALL only; the
// host file descriptor passFd (when not -1) is its descriptor 3. Collects at most sizeLimit bytes
// of its standard output; a child that writes more is stopped at the limit, one that runs longer
// than timeLimitMs is killed. Nothing when it could not start or was killed for the time.
std::optional<ChildOutput> RunForOutput(const std::vector<std::string>& argv, int passFd,
                                        size_t sizeLimit, int timeLimitMs);

// The member's text of an archive, or nothing (no member, encrypted, damaged, not an archive).
// The archive is an area file opened through the file services (platform::dos::OpenReadOnly),
// so that a link swapped in for it can never make the lister read a file outside the drives.
std::optional<std::string> ReadFileIdDiz(const platform::dos::ReadOnlyFile& archive,
                                         const DizOptions& opt);

}  // namespace filelist
