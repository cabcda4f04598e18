// The real process's console backends. Each lives in a file of its own and shows nothing but
// the function that makes it; the headless backend of the tests is in headless.h.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"

namespace platform {

// The terminal backend (ncursesw) on the process's controlling terminal, or nullptr with a
// reason in *why (not a terminal, smaller than 80x25, no terminfo entry, no cursor addressing).
// *plainWillDo is set when the plain stream serves the terminal as well as it can be served (it
// cannot place the cursor, or its type is unknown); a terminal that is only too small is not.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::string* why, bool* plainWillDo = nullptr);
// The terminal backend on another terminal than standard input and output: fd is open on it
// for reading and writing (fd -1: standard input and output, as above).
std::unique_ptr<ConsoleBackend> MakeTerminalBackendOn(int fd, std::string* why,
                                                      bool* plainWillDo = nullptr);
// No local screen and no local keyboard: nothing is shown, and key waits only wait. For a
// door whose caller has standard input and output when no other terminal is there. With
// keysEnded the input has ended from the start instead (an unattended run never waits).
std::unique_ptr<ConsoleBackend> MakeNoScreenBackend(bool keysEnded = false);
// The plain stream backend: written text goes to out as UTF-8 lines, keys come from in's bytes.
// With quietEnd the end of in means no more keys (waits only wait), instead of an ESC for the
// waiting prompt and the end of a program that keeps asking.
std::unique_ptr<ConsoleBackend> MakeStreamBackend(int inFd, int outFd, bool quietEnd = false);

}  // namespace platform
