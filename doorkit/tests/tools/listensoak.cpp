// Soak of the listening line: CYCLES callers in a row connect to "listen:" on the loopback
// address, exchange a few bytes with the door's port driver and hang up (every other one the
// door hangs up with the modem's escape and "ATH", the others the caller just closes); the
// machine is reset between them. At the end no descriptor, thread or file may be left over.
// Usage: listensoak [CYCLES]   (default 1000). Exit 0: clean; 1: something left over; 2: a
// cycle failed.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "doorkit/serialport.h"
#include "platform/clock.h"
#include "platform/serial/lines.h"
#include "platform/serial/machine.h"
#include "testsupport/fdread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::NowMs;

int Entries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

bool WaitCarrierGone(int64_t limitMs) {
  const int64_t end = NowMs() + limitMs;
  while (doorkit::CarrierDetect(1) && NowMs() < end) platform::serial::WaitForInterrupt(10);
  return !doorkit::CarrierDetect(1);
}

// One caller. False when something did not happen in time.
bool Cycle(bool doorHangsUp) {
  std::promise<int> port;
  platform::serial::SetLineNotice([&](const std::string& s) {
    const size_t at = s.find(" port ");
    if (s.rfind("Waiting", 0) == 0 && at != std::string::npos)
      port.set_value(std::atoi(s.c_str() + at + 6));
  });
  bool callerOk = false;
  std::thread caller([&, f = port.get_future()]() mutable {
    const int p = f.get();
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(p));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      callerOk = testsupport::ReadUntilText(s, "hello", 3000ms).find("hello") != std::string::npos;
      const std::string enter = std::string("x\r\0", 3);
      callerOk = callerOk && write(s, enter.data(), enter.size()) == 3;
      if (doorHangsUp)
        testsupport::ReadUntilText(s, "\x01",
                                   3000ms);  // to the end: the door closes
    }
    close(s);
  });
  platform::serial::SetLineSetting(1, "listen:127.0.0.1:0,wait=10");
  doorkit::InitPorts();
  doorkit::SetReceiveFlowControl(1, {.xonXoff = false, .rts = false, .dtr = false});
  doorkit::SetBufferSizes(1, 4096, 2);
  bool ok = doorkit::OpenPort(1, 115200, 8, 1, 'N');
  if (ok) {
    for (char c : std::string("hello")) doorkit::PutChar(1, static_cast<uint8_t>(c));
    uint8_t b = 0;
    const int64_t end = NowMs() + 3000;
    while (!doorkit::GetChar(1, b) && NowMs() < end) platform::serial::WaitForInterrupt(10);
    ok = b == 'x';
    if (doorHangsUp) {
      for (char c : std::string("\x01\x01\x01")) doorkit::PutChar(1, static_cast<uint8_t>(c));
      uint8_t answer = 0;
      const int64_t until = NowMs() + 3000;
      while (answer != '0' && NowMs() < until)
        if (!doorkit::GetChar(1, answer)) platform::serial::WaitForInterrupt(10);
      ok = ok && answer == '0';
      for (char c : std::string("ATH\r")) doorkit::PutChar(1, static_cast<uint8_t>(c));
    }
    ok = WaitCarrierGone(3000) && ok;
  }
  caller.join();
  doorkit::InitPorts();
  platform::serial::ResetMachine(true);
  platform::serial::SetLineNotice(nullptr);
  return ok && callerOk;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
  char dir[] = "/tmp/twsoakXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 2;
  for (int com = 2; com <= 4; ++com) platform::serial::SetLineSetting(com, "none");
  if (!Cycle(false)) {  // the first starts the machine's thread
    std::fprintf(stderr, "the first caller failed\n");
    return 2;
  }
  const int fds = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
  const int64_t t0 = NowMs();
  int failed = 0;
  for (int i = 1; i < cycles; ++i) {
    if (!Cycle(i % 2 == 1)) ++failed;
    if (NowMs() - t0 > 600'000) {
      std::fprintf(stderr, "stopped after %d callers: the time is up\n", i + 1);
      break;
    }
  }
  // A caller's thread just joined may still be on its way out of the kernel's list.
  int threadsAfter = Entries("/proc/self/task");
  for (int i = 0; i < 100 && threadsAfter > threads; ++i) {
    usleep(10000);
    threadsAfter = Entries("/proc/self/task");
  }
  const int fdsAfter = Entries("/proc/self/fd");
  const int files = Entries(".");
  std::printf("%d callers in %.1f s, %d failed; descriptors %d -> %d, threads %d -> %d, files %d\n",
              cycles, (NowMs() - t0) / 1000.0, failed, fds, fdsAfter, threads, threadsAfter, files);
  if (chdir("/") == 0) rmdir(dir);
  if (failed) return 2;
  return fdsAfter == fds && threadsAfter == threads && files == 0 ? 0 : 1;
}
