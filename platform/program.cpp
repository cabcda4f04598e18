#include "platform/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console/backends.h"
#include "platform/dos/dosfs.h"
#include "platform/fdio.h"
#include "platform/runtime.h"
#include "platform/runtimestate.h"
#include "platform/serial/lines.h"

namespace platform {
namespace proc {
namespace {

detail::SignalFlags& Sig() {
  return detail::RunTime().signals;
}
detail::CrashRestore& Crash() {
  return detail::RunTime().crash;
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Wake() {
  if (Sig().pipe[1] >= 0) {
    const char b = 1;
    const ssize_t r = write(Sig().pipe[1], &b, 1);  // a full pipe already wakes the reader
    (void)r;
  }
}

void OnTerminate(int sig) {
  const int saved = errno;
  if (sig == SIGHUP && Sig().hangupIsCarrier) {
    // The caller's line drops its carrier and the program ends through that: its key wait
    // ends as for any other news from the line.
    Sig().hangup = 1;
    Sig().keyWake = true;
  } else if (Sig().termSignal == 0) {
    Sig().termSignal = sig;
  }
  Wake();
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  Sig().resized = 1;
  Wake();
  errno = saved;
}

void OnCrash(int sig) {
  if (Crash().fd >= 0) {
    if (Crash().hasModes) tcsetattr(Crash().fd, TCSANOW, &Crash().modes);
    if (Crash().length > 0) {
      const ssize_t r = write(Crash().fd, Crash().bytes, Crash().length);
      (void)r;
    }
    Crash().fd = -1;
  }
  sigaction(sig, &Crash().oldActions[sig], nullptr);
  raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  if (Sig().pipe[0] < 0) {
    if (pipe(Sig().pipe) == 0) {
      for (int fd : Sig().pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    } else {
      Sig().pipe[0] = Sig().pipe[1] = -1;
    }
  }
  DrainWakeups();
  Sig().termSignal = 0;
  Sig().resized = 0;
  Sig().hangup = 0;
  Sig().halted = false;

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnTerminate;
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    struct sigaction cur;
    if (sigaction(sig, nullptr, &cur) == 0 && cur.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  // Over a file-size limit a write comes back short (EFBIG) and the run-time reports it, instead
  // of the signal killing the program with a cut file and no word.
  sigaction(SIGXFSZ, &sa, nullptr);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_NODEFER;
  for (int sig : kCrashSignals) {
    struct sigaction cur;
    if (sigaction(sig, nullptr, &cur) == 0 && cur.sa_handler == OnCrash) continue;  // again
    sigaction(sig, &sa, &Crash().oldActions[sig]);
  }
}

void KeepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself.
    const int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n >= 0 && n != fd) close(n);
  }
}

int WakeFd() {
  return Sig().pipe[0];
}

void DrainWakeups() {
  if (Sig().pipe[0] < 0) return;
  char buf[64];
  while (read(Sig().pipe[0], buf, sizeof buf) > 0) {
  }
}

void WakeKeyWait() {
  Sig().keyWake = true;
  if (Sig().pipe[1] >= 0) {
    const char b = 'w';
    [[maybe_unused]] const ssize_t r = write(Sig().pipe[1], &b, 1);
  }
}

bool KeyWakePending() {
  return Sig().keyWake.load();
}

bool TakeKeyWake() {
  return Sig().keyWake.exchange(false);
}

void SetHangupIsCarrierLoss(bool on) {
  Sig().hangupIsCarrier = on ? 1 : 0;
}

bool HangupReceived() {
  return Sig().hangup != 0;
}

bool Terminating() {
  return Sig().termSignal != 0;
}

void EndAsOnHangup() {
  if (Sig().termSignal == 0) Sig().termSignal = SIGHUP;
  CheckTermination();
}

void CheckTermination() {
  if (Sig().termSignal == 0 || Sig().halted || !InProgram()) return;
  Sig().halted = true;
  Halt(Sig().termSignal == SIGINT ? kExitOnInterrupt : kExitOnHangup);
}

bool TakeResize() {
  if (!Sig().resized) return false;
  Sig().resized = 0;
  return true;
}

void SetCrashRestore(int fd, const void* termiosModes, std::string bytes) {
  Crash().fd = -1;  // not armed while it is being filled in
  Crash().length = std::min(bytes.size(), sizeof Crash().bytes);
  std::memcpy(Crash().bytes, bytes.data(), Crash().length);
  Crash().hasModes = termiosModes != nullptr;
  if (termiosModes) std::memcpy(&Crash().modes, termiosModes, sizeof Crash().modes);
  Crash().fd = fd;
}

void ClearCrashRestore() {
  Crash().fd = -1;
}

namespace {}  // namespace

void SetLocalKeysOptional(bool on) {
  Sig().localKeysOptional = on;
}

bool LocalKeysOptional() {
  return Sig().localKeysOptional;
}

void WaitForWake(int64_t ms) {
  CheckTermination();
  if (ms == 0 || KeyWakePending()) return;
  Clock& clock = GetClock();
  if (clock.IsTestClock() || Sig().pipe[0] < 0) {
    if (ms > 0) clock.SleepMs(ms);
    return;
  }
  struct pollfd p = {Sig().pipe[0], POLLIN, 0};
  const int timeout = ms < 0 ? -1 : ms > 1000000000 ? 1000000000 : static_cast<int>(ms);
  if (poll(&p, 1, timeout) > 0) DrainWakeups();
  CheckTermination();
}

bool WaitReadable(int fd, int64_t ms) {
  struct pollfd fds[2] = {{fd, POLLIN, 0}, {Sig().pipe[0], POLLIN, 0}};
  const int n = Sig().pipe[0] >= 0 ? 2 : 1;
  const int timeout = ms < 0 ? -1 : ms > 1000000000 ? 1000000000 : static_cast<int>(ms);
  const int r = poll(fds, n, timeout);
  if (r <= 0) return false;
  if (n == 2 && (fds[1].revents & POLLIN)) DrainWakeups();
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace proc

namespace {

// Exit code of a failure inside the platform that no program routine could have reported.
constexpr int kUnexpectedFailure = 217;

// The system clock, with sleeps that a terminating signal cuts short: a program in a delay or
// a retry pause ends through its exit procedures at once.
class ProcessClock final : public Clock {
 public:
  DateTime Now() override { return sys_.Now(); }
  int64_t MonotonicMs() override { return sys_.MonotonicMs(); }
  void SleepMs(int64_t ms) override {
    if (proc::WakeFd() < 0) {
      sys_.SleepMs(ms);
      return;
    }
    const int64_t end = sys_.MonotonicMs() + ms;
    for (;;) {
      proc::CheckTermination();
      const int64_t left = end - sys_.MonotonicMs();
      if (left <= 0) return;
      // The signal flags say what came in; the pipe only wakes the wait.
      struct pollfd p = {proc::WakeFd(), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000000000))) > 0)
        proc::DrainWakeups();
    }
  }

 private:
  SystemClock sys_;
};

}  // namespace

namespace {

// The files a door's caller is on, by the COM settings: standard input and output for a line on
// standard I/O, an inherited descriptor, or a terminal device named by its path.
std::vector<struct stat> CallerFiles() {
  std::vector<struct stat> files;
  auto add = [&](int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) files.push_back(st);
  };
  for (int port = 1; port <= 4; ++port) {
    const std::string value = serial::CurrentLineSetting(port);
    if (value.empty()) continue;
    const serial::LineChoice choice = serial::ParseLineSetting(value);
    if (choice.kind == serial::LineChoice::Kind::kStdio) {
      add(STDIN_FILENO);
      add(STDOUT_FILENO);
    } else if (choice.kind == serial::LineChoice::Kind::kFd) {
      add(choice.fd);
    } else if (choice.kind == serial::LineChoice::Kind::kDevice) {
      struct stat st;
      if (stat(choice.path.c_str(), &st) == 0) files.push_back(st);
    }
  }
  return files;
}

// Whether st is one of the caller's files: the same terminal device, or the same file (a socket,
// a pipe).
bool IsCallers(const struct stat& st) {
  for (const struct stat& c : CallerFiles()) {
    if (S_ISCHR(st.st_mode) && S_ISCHR(c.st_mode) && st.st_rdev == c.st_rdev) return true;
    if (st.st_dev == c.st_dev && st.st_ino == c.st_ino) return true;
  }
  return false;
}

// Where the lines a program tells go: standard error, or for a door the TWLOG file, else its
// controlling terminal when that is not its caller's. -1: nowhere.
int OpenTellFd(const MainOptions& options, bool* close) {
  *close = false;
  if (!options.door) return STDERR_FILENO;
  if (const char* log = std::getenv("TWLOG"); log && *log) {
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    *close = fd >= 0;
    return fd;
  }
  const int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // fstat of /dev/tty tells only /dev/tty; the terminal it stands for is asked for by ioctl.
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  unsigned int real = 0;
  if (ioctl(fd, TIOCGDEV, &real) == 0) {
    st.st_rdev = makedev((real >> 8) & 0xfff, (real & 0xff) | ((real >> 12) & 0xfff00));
    known = true;
  }
  if (!known || IsCallers(st)) {
    ::close(fd);
    return -1;
  }
  *close = true;
  return fd;
}

void Tell(const MainOptions& options, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  bool close = false;
  const int fd = OpenTellFd(options, &close);
  if (fd < 0) return;
  std::string text;
  for (const std::string& line : lines) {
    if (!options.name.empty()) text += std::string(options.name) + ": ";
    text += line + "\n";
  }
  WriteAll(fd, text);
  if (close) ::close(fd);
}

// A terminal that cannot place the cursor still hands over each key as it is typed, without the
// terminal's own echo: the program echoes what it takes, as it does on the screen (the line
// editors, the answers), and a single-key question needs no Enter that would then answer the
// next one. Signals stay on. Returns whether the modes were changed (and are in *saved).
bool KeysOneByOne(int fd, struct termios* saved) {
  if (tcgetattr(fd, saved) != 0) return false;
  struct termios keys = *saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSADRAIN, &keys) != 0) return false;
  proc::SetCrashRestore(fd, saved, "");
  return true;
}

// The local screen when the caller is on standard input and output: a terminal named by
// TWLOCAL, else the controlling terminal when it is not the caller's device, else none. What
// goes wrong here is told only where the caller cannot read it.
std::unique_ptr<ConsoleBackend> LocalScreenBesideTheCaller(const MainOptions& options) {
  std::string why;
  const char* named = std::getenv("TWLOCAL");
  int fd = -1;
  if (named && *named) {
    fd = open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Tell(options, {std::string("TWLOCAL: ") + named + ": " + std::strerror(errno)});
  } else {
    auto controlling = [](int f) { return isatty(f) && tcgetsid(f) == getsid(0); };
    if (!controlling(STDIN_FILENO) && !controlling(STDOUT_FILENO))
      fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (fd >= 0) {
    auto backend = MakeTerminalBackendOn(fd, &why);
    close(fd);  // the backend keeps copies of its own
    if (backend) return backend;
    if (named && *named) Tell(options, {std::string("TWLOCAL: ") + named + ": " + why});
  }
  return MakeNoScreenBackend();
}

// A door's local screen until its caller's line is known: the console keeps its memory, and the
// backend chosen then shows all of it at the next flush.
class DeferredBackend final : public ConsoleBackend, public ConsoleObserver {
 public:
  using Chooser = std::function<std::unique_ptr<ConsoleBackend>(bool)>;
  explicit DeferredBackend(Chooser choose) : choose_(std::move(choose)) {}

  bool Settled() const { return inner_ != nullptr; }
  void Settle(bool callerOnStdio) {
    if (inner_) return;
    inner_ = choose_(callerOnStdio);
    if (!inner_) inner_ = MakeNoScreenBackend();
    observer_ = inner_->Observer();
    if (observer_ && cells_) observer_->Attach(cells_);
  }

  // Whatever is shown or asked for before the door settles its screen settles it by the COM
  // settings as they are (a door that never says).
  void Present(const uint8_t* cells, int col, int row) override { Use().Present(cells, col, row); }
  void Wrote(uint8_t ch) override { Use().Wrote(ch); }
  void Bell() override { Use().Bell(); }
  ConsoleObserver* Observer() override { return this; }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override {
    return Use().ReadInput(timeoutMs, out);
  }
  bool InputEnded() const override { return inner_ && inner_->InputEnded(); }
  bool Monochrome() const override { return inner_ && inner_->Monochrome(); }
  void Shutdown() override {
    if (inner_) inner_->Shutdown();
  }

  // The console's observer: the chosen backend's, once there is one.
  void Attach(const uint8_t* cells) override {
    cells_ = cells;
    if (observer_) observer_->Attach(cells);
  }
  void WroteAt(uint8_t ch, int col, int row) override {
    if (Use(), observer_) observer_->WroteAt(ch, col, row);
  }
  void ClearingEol(int col, int right, int row) override {
    if (Use(), observer_) observer_->ClearingEol(col, right, row);
  }
  void Scrolling(int l, int t, int r, int b) override {
    if (Use(), observer_) observer_->Scrolling(l, t, r, b);
  }
  void Clearing(int l, int t, int r, int b) override {
    if (Use(), observer_) observer_->Clearing(l, t, r, b);
  }
  void Moved() override {
    if (Use(), observer_) observer_->Moved();
  }

 private:
  ConsoleBackend& Use() {
    // Line notices are shown with the machine's lock held: the settings are asked only once.
    if (!inner_) Settle(serial::CallerOnStandardIo());
    return *inner_;
  }

  Chooser choose_;
  std::unique_ptr<ConsoleBackend> inner_;
  ConsoleObserver* observer_ = nullptr;
  const uint8_t* cells_ = nullptr;
};

DeferredBackend* g_deferred = nullptr;

}  // namespace

unsigned ProcessId() {
  return static_cast<unsigned>(::getpid());
}

void SettleLocalScreen() {
  if (g_deferred && !g_deferred->Settled()) g_deferred->Settle(serial::CallerOnStandardIo());
}

int RunMain(const std::function<void()>& body, const MainOptions& options) {
  // Before the platform opens a descriptor of its own: which ones a BBS handed over.
  serial::NoteInheritedDescriptors();
  serial::TakeSocketOnStandardIo(options.door);
  // Then no descriptor of the platform's own can take the number of a closed standard one.
  proc::KeepStandardDescriptors();
  // The host's time zone, read once: without TZ the C library looks at /etc/localtime again at
  // every local time it works out (the archive reader makes one for every archive entry).
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  const char* drives = std::getenv("TWDRIVES");
  if (const dos::Status mapped = dos::ConfigureDrives(drives ? drives : ""); !mapped) {
    Tell(options, {"TWDRIVES: " + mapped.reason});
    return 1;
  }
  proc::InstallSignalHandlers();
  static ProcessClock clock;
  SetClock(&clock);
  std::string why;
  struct termios plainModes {};
  bool plainKeys = false;
  bool failed = false;
  // The local screen: never what the caller's line is on, and never a socket.
  auto choose = [&](bool callerOnStdio) -> std::unique_ptr<ConsoleBackend> {
    if (callerOnStdio || (options.door && (serial::StartedWithSocket(STDIN_FILENO) ||
                                           serial::StartedWithSocket(STDOUT_FILENO))))
      return LocalScreenBesideTheCaller(options);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      return MakeStreamBackend(STDIN_FILENO, STDOUT_FILENO, proc::LocalKeysOptional());
    bool plainWillDo = false;
    auto backend = MakeTerminalBackend(&why, &plainWillDo);
    if (!backend && (plainWillDo || options.door)) {
      Tell(options, {why + " Plain lines instead of the screen."});
      backend = MakeStreamBackend(STDIN_FILENO, STDOUT_FILENO);
      plainKeys = KeysOneByOne(STDIN_FILENO, &plainModes);
    }
    if (!backend) {
      Tell(options, {why});
      failed = true;
    }
    return backend;
  };
  std::unique_ptr<ConsoleBackend> backend;
  if (options.noScreen) {
    backend = MakeNoScreenBackend(true);
    SetReportSink([](const std::string& line) { WriteAll(STDOUT_FILENO, line + "\n"); });
  } else if (options.door) {
    // A door knows whether its caller is on standard I/O only once it has read its door
    // information file: its screen is chosen then (SettleLocalScreen).
    auto deferred = std::make_unique<DeferredBackend>(choose);
    g_deferred = deferred.get();
    backend = std::move(deferred);
  } else {
    backend = choose(serial::CallerOnStandardIo());
    if (failed) {
      SetClock(nullptr);
      return 1;
    }
  }
  Console console(std::move(backend));
  SetConsole(&console);
  // A failure no program routine can test for ends the run as the run-time's error report
  // does: "Runtime error N" on the screen, exit procedures, exit code N.
  std::string failure;
  const int code = RunProgram([&] {
    try {
      body();
    } catch (const std::bad_alloc&) {
      RunError(kErrHeapOverflow);
    } catch (const std::exception& e) {
      failure = e.what();  // told once the terminal is back
      RunError(kUnexpectedFailure);
    }
  });
  SettleLocalScreen();
  g_deferred = nullptr;
  console.Flush();
  console.Backend().Shutdown();
  if (plainKeys) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &plainModes);
    proc::ClearCrashRestore();
  }
  std::vector<std::string> lines = TakeEndLines();
  if (!failure.empty()) lines.push_back(failure);
  Tell(options, lines);
  SetReportSink(nullptr);
  SetConsole(nullptr);
  SetClock(nullptr);
  return code;
}

}  // namespace platform
