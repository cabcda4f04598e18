// Entry of a real process: chooses the console backend and runs the program body.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct MainOptions {
  // The program's name, in front of every line it tells on standard error ("mktwmenu: ...").
  std::string_view name;
  // A door: its local terminal never ends it (one that cannot show the screen gets the plain
  // stream), and what it tells goes only where its caller cannot read it: appended to the file
  // that TWLOG names, else to the controlling terminal when that is not the caller's line, else
  // nowhere (its standard error may be the caller's connection).
  bool door = false;
  // A run without a screen or a keyboard (an unattended run from cron or a script): nothing is
  // shown, a key asked for is the end of input (ESC, then the halt of a program that keeps
  // asking), and standard output carries only the report lines (ReportLine).
  bool noScreen = false;
};

// Runs body as the program of this process: the terminal backend when stdin and stdout are
// terminals and the terminal can place the cursor, else the plain stream (a terminal that cannot
// is said so on standard error); SIGHUP and SIGTERM end the program through its exit procedures;
// the terminal is restored on every end, and then the lines the run told (TellAtEnd, the detail
// of a run-time error) are written. Returns the exit code for main().
int RunMain(const std::function<void()>& body, const MainOptions& options = {});

// The host's number of this process (what names a temporary file of this run apart from
// another node's).
unsigned ProcessId();

// A door's local screen is chosen once the door knows its caller's line (after its door
// information file): a line on standard input or output never shares them with the local
// screen, which is then TWLOCAL's terminal, the controlling terminal or none. Until then nothing
// is shown and no local key is read. Does nothing once chosen, or without a door's console (tests).
void SettleLocalScreen();

// Signals of a real process. The handlers only note what came in and wake the backends' poll
// through a pipe; the backends act on it from the program's own flow.
namespace proc {

// Exit codes of a program ended by a signal: SIGHUP and SIGTERM end it with 1, SIGINT (which
// a terminal in raw mode never sends; it comes from kill or from a shell around a script)
// with 255, the code of a break.
constexpr int kExitOnHangup = 1;
constexpr int kExitOnInterrupt = 255;

// A closed standard descriptor (a program started with "<&-") is opened on /dev/null, so that
// no descriptor the platform opens later (the wake-up pipe, a file) takes its number and is
// then read as the keyboard or written as the screen. A closed standard input so reads as the
// end of input. RunMain calls it before anything else.
void KeepStandardDescriptors();
// Installs the handlers: SIGHUP, SIGTERM and SIGINT end the program, SIGWINCH notes a new
// window size, SIGPIPE and SIGXFSZ are ignored (a closed output is not fatal; a write over a
// file-size limit comes back short and is reported as a failed write), and a crash signal restores
// the terminal before the default action. A terminating signal that the process inherited as
// ignored (nohup, a background job) stays ignored. Forgets signals noted before.
void InstallSignalHandlers();
// Read end of the wake-up pipe for poll (-1 before InstallSignalHandlers); readable after a
// signal came in. DrainWakeups empties it.
int WakeFd();
void DrainWakeups();
// When a terminating signal came in, halts the program run with its exit code, once; later
// calls do nothing, so that the exit procedures can finish.
void CheckTermination();
// The terminal went away without a SIGHUP reaching the process: the program ends as on one
// (CheckTermination halts the run with exit code 1), at once when a run is going.
void EndAsOnHangup();
// Ends the key wait in progress, or the next one, early (it returns without a key); callable from
// any thread. A door waiting for the keyboard and its caller's line at once is woken by the line.
void WakeKeyWait();
bool KeyWakePending();
// True once after each WakeKeyWait.
bool TakeKeyWake();
// While on, SIGHUP does not end the program: it is noted for the caller's line (standard I/O or
// a socket), which counts it as a lost carrier, so a door ends as it does for one (exit 0).
void SetHangupIsCarrierLoss(bool on);
// True once a SIGHUP came in while that was on.
bool HangupReceived();
// True once a terminating signal came in: no more input is read after it.
bool Terminating();
// True once after each change of the window size.
bool TakeResize();
// What a crash signal writes to fd (the terminal's reset strings) and the terminal modes it
// puts back, before the process dies. modes may be null.
void SetCrashRestore(int fd, const void* termiosModes, std::string bytes);
void ClearCrashRestore();
// Waits up to ms milliseconds (negative: no limit) for fd to become readable, waking early for
// signals. Returns true when fd is readable (or has hung up).
bool WaitReadable(int fd, int64_t ms);
// Waits up to ms milliseconds (negative: no limit) for nothing but a signal or a key-wait wake;
// a terminating signal halts the program. On a test clock the clock moves on by ms instead.
void WaitForWake(int64_t ms);
// For a program that may run without a local keyboard (a door): when its standard input is
// not a terminal, the end of that input means no more local keys, not an ESC and an end.
// Called before RunMain.
void SetLocalKeysOptional(bool on);
bool LocalKeysOptional();

}  // namespace proc

}  // namespace platform
