// Child programs (the archive extractors unzip and arj): started directly with an argument
// vector, never through a command interpreter, with a descriptor handed in, a time limit and a
// limit on what they may write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fdio.h"

namespace platform {

struct ChildLimits {
  int timeMs = 10000;              // a child that runs longer is killed
  size_t outputBytes = 64 * 1024;  // a child that writes more is stopped there
};

// What a child program wrote and how it ended.
struct ChildOutput {
  std::string out;   // at most the output limit
  int status = -1;   // exit code; -1 when it did not end by itself
  bool cut = false;  // it wrote more than the limit and was stopped there
};

// Runs argv[0] with argv (no shell, no PATH search: argv[0] is an absolute host path), stdin
// from /dev/null, stderr discarded, in a new session without a controlling terminal, with an
// environment of PATH and LC_ALL only; an open file passed in is its descriptor 3. Collects its
// standard output up to the limit. Nothing when it could not start or was killed for the time.
std::optional<ChildOutput> RunChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                                    const HostReadFile* in = nullptr);

// The host path of a program on PATH (absolute directories only), or empty.
std::string FindProgram(std::string_view name);

}  // namespace platform
