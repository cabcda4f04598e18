// Entry of a real process: chooses the console backend and runs the program body.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"

namespace plat {

// The terminal backend (ncursesw) on the process's controlling terminal, or nullptr with a
// reason in *why (not a terminal, smaller than 80x25, no terminfo entry).
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::string* why);
// The plain stream backend: written text goes to out as UTF-8 lines, keys come from in's bytes.
std::unique_ptr<ConsoleBackend> MakeStreamBackend(int inFd, int outFd);

// Runs body as the program of this process: the terminal backend when stdin and stdout are
// terminals, else the plain stream; SIGHUP and SIGTERM end the program through its exit
// procedures; the terminal is restored on every end. Returns the exit code for main().
int RunMain(const std::function<void()>& body);

}  // namespace plat
