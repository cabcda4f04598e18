// Program life as the DOS run-time gave it: a chain of exit procedures that runs on every end,
// Halt(code), the I/O result of the last file operation and the run-time error report
// ("Runtime error N", exit code N) for failures that no routine tests.
//
// A program body runs inside RunProgram. Halt unwinds to RunProgram (it never returns to the
// caller), the exit procedures run newest first, and RunProgram returns the exit code. Tests call
// RunProgram in-process; the thin mains call it and return its result from main().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ExitProc = std::function<void()>;

// Adds an exit procedure to the chain; it runs before the ones added earlier.
void AddExitProc(ExitProc proc);

// Ends the program run with the given exit code. The exit procedures run first.
[[noreturn]] void Halt(int code);

// Writes "Runtime error N" on the console and halts with exit code N. When the last I/O failure
// gave N, "Runtime error N " and its text are told at the end.
[[noreturn]] void RunError(int code);

// The run-time's I/O result: the DOS error code of the last file operation (0 = success).
// IOResult() returns it and clears it, as the run-time's IOResult function does.
int IOResult();
void SetInOutRes(int code);
int PeekInOutRes();
// For operations compiled with I/O checking on: a non-zero result becomes a run-time error.
void CheckIo();

// The last file operation that failed: what it did, on which file, and why. The run-time error
// it leads to is told with it on standard error once the screen is put away; a program that ends
// with a message of its own that names no reason tells it with TellIoFailure.
struct IoFailure {
  int code = 0;          // the I/O result it gave
  std::string action;    // "reading", "writing", "opening", "creating", ...
  std::string dosPath;   // the whole DOS path, "C:\DISPLAY\MAIN10.CLR"
  std::string hostPath;  // "/srv/bbs/DISPLAY/MAIN10.CLR"; empty when it maps to no host path
  std::string reason;    // "Permission denied", "held by another program", ...
  std::string name;      // the file's name as the program gave it
  // "writing C:\DISPLAY\MAIN10.CLR (/srv/bbs/DISPLAY/MAIN10.CLR): Permission denied"
  std::string Text() const;
};
// A text from outside (a host name, a setting) as a message line shows it: each control byte as
// '?', and cut after maxBytes (at a character's start) with "..." after it, so that no such text
// can act on the terminal or fill the screen.
std::string ShownOutsideText(std::string_view text, size_t maxBytes = std::string_view::npos);

const IoFailure& LastIoFailure();
void SetIoFailure(IoFailure failure);

// Lines for whoever started the program, told when it has ended and its screen is put away
// (RunMain writes them to standard error; a door's never go where its caller could read them).
void TellAtEnd(std::string line);
// TellAtEnd("error " + the last I/O failure's text), when there was one since the run began.
void TellIoFailure();
// TellAtEnd("Runtime error N " + the last I/O failure's text), when that failure gave N: for a
// program that reports its run-time error itself, under its closing screen.
void TellRuntimeError(int code);
// The lines told in this run, in order; they are cleared.
std::vector<std::string> TakeEndLines();

// A line of what a run without a screen did (an unattended run's "C:\DISPLAY\MAIN10.CLR"), for
// whoever started it: given to the report sink at once (RunMain's writes it to standard output),
// else kept for TakeReportLines (tests).
void ReportLine(std::string line);
std::vector<std::string> TakeReportLines();
// Where ReportLine's lines go; an empty sink keeps them.
void SetReportSink(std::function<void(const std::string&)> sink);

// Run-time error numbers used by the platform for failures of its own.
constexpr int kErrDiskRead = 100;   // read past the end of a typed or text file
constexpr int kErrDiskWrite = 101;  // disk full
constexpr int kErrFileNotAssigned = 102;
constexpr int kErrFileNotOpen = 103;
constexpr int kErrNotOpenForInput = 104;
constexpr int kErrNotOpenForOutput = 105;
constexpr int kErrHeapOverflow = 203;

// Runs body as one program run: fresh exit chain, I/O result, last I/O failure and end lines
// cleared. Returns the exit code
// (0 when body returns normally).
int RunProgram(const std::function<void()>& body);

// True while a RunProgram is active.
bool InProgram();

}  // namespace platform
