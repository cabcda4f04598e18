// Reading what another process or the far end of a line sends, within a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

// Reads from fd until enough(what came so far) holds, the other side closes (or a read fails
// other than for a signal or for no data on a non-blocking fd), or limit has passed. closed, when
// given, tells whether the other side closed. Without endIsFinal a closed side is waited on: a
// pseudo-terminal's master reads as closed while no one holds the other side.
std::string ReadFromFd(int fd, std::chrono::milliseconds limit,
                       const std::function<bool(const std::string&)>& enough,
                       bool* closed = nullptr, bool endIsFinal = true);

// Until the other side closes.
std::string ReadToEnd(int fd, std::chrono::milliseconds limit);
// Until text has come.
std::string ReadUntilText(int fd, std::string_view text, std::chrono::milliseconds limit);
// Until n bytes have come.
std::string ReadBytes(int fd, size_t n, std::chrono::milliseconds limit, bool* closed = nullptr,
                      bool endIsFinal = true);

// Milliseconds on the steady clock, for the tests that run in real time.
int64_t NowMs();

}  // namespace testsupport
