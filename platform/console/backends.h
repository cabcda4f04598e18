// The real process's console backends. Each lives in a file of its own and shows nothing but
// the function that makes it; the headless backend of the tests is in headless.h.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console.h"

namespace plat {

// The terminal backend (ncursesw) on the process's controlling terminal, or nullptr with a
// reason in *why (not a terminal, smaller than 80x25, no terminfo entry).
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::string* why);
// The plain stream backend: written text goes to out as UTF-8 lines, keys come from in's bytes.
std::unique_ptr<ConsoleBackend> MakeStreamBackend(int inFd, int outFd);

}  // namespace plat
