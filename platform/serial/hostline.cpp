// Host devices behind an emulated UART: a serial device through termios, a pseudo-terminal side,
// or a new pseudo-terminal whose other side is published at a link path.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/serial/linedevice.h"

namespace platform::serial {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

speed_t SpeedFor(uint32_t rate) {
  struct Entry {
    uint32_t rate;
    speed_t code;
  };
  static const Entry table[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                                {150, B150},      {200, B200},     {300, B300},     {600, B600},
                                {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                                {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                                {115200, B115200}};
  // The nearest standard rate at or below the one asked (a divisor like 7 gives 16457 bps).
  speed_t best = B50;
  for (const Entry& e : table)
    if (e.rate <= rate) best = e.code;
  return best;
}

class HostLine final : public LineDevice {
 public:
  enum class Kind { kSerial, kPtySide, kPtyMaster };

  HostLine(int fd, std::string name, Kind kind, std::string link = {})
      : fd_(fd), name_(std::move(name)), kind_(kind), link_(std::move(link)) {
    if (kind_ == Kind::kPtyMaster) hungUp_ = OtherSideClosed();
  }

  ~HostLine() override {
    if (fd_ >= 0) close(fd_);
    if (!link_.empty()) {
      // Take the link away only if it is still ours.
      char target[4096];
      const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
      if (n > 0) {
        target[n] = 0;
        if (slaveName_ == target) unlink(link_.c_str());
      }
    }
  }

  void SetSlaveName(std::string s) { slaveName_ = std::move(s); }

  int Fd() const override { return lost_ ? -1 : fd_; }

  int Read(uint8_t* buf, int n) override {
    if (lost_ || hungUp_) return 0;
    const ssize_t r = read(fd_, buf, static_cast<size_t>(n));
    if (r > 0) return static_cast<int>(r);
    // A raw terminal answers 0 when nothing waits; a hang-up shows in poll.
    if (r == 0 || errno == EAGAIN || errno == EINTR) return 0;
    HungUp();
    return 0;
  }

  bool Write(uint8_t byte) override {
    // With nobody on the other side the byte goes nowhere, as into a modem without a carrier.
    if (lost_ || hungUp_) return true;
    const ssize_t r = write(fd_, &byte, 1);
    if (r == 1) return true;
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    HungUp();
    return true;
  }

  int WriteSome(const uint8_t* buf, int n) override {
    if (lost_ || hungUp_) return n;
    const ssize_t r = write(fd_, buf, static_cast<size_t>(n));
    if (r >= 0) return static_cast<int>(r);
    if (errno == EAGAIN || errno == EINTR) return 0;
    HungUp();
    return n;
  }

  void Configure(const LineFormat& f) override {
    if (lost_) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[std::clamp(f.dataBits, 5, 8) - 5];
    if (f.stopBits == 2) t.c_cflag |= CSTOPB;
    switch (f.parity) {
      case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
      case 'E':
        t.c_cflag |= PARENB;
        break;
      case 'M':
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
      case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
      default:
        break;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_iflag |= IGNBRK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedFor(f.rate));
    cfsetospeed(&t, SpeedFor(f.rate));
    tcsetattr(fd_, TCSANOW, &t);
  }

  void SetOutputs(bool dtr, bool rts) override {
    if (lost_ || kind_ != Kind::kSerial) return;
    int bits = TIOCM_DTR;
    ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &bits);
    bits = TIOCM_RTS;
    ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &bits);
  }

  bool CurrentOutputs(bool& dtr, bool& rts) override {
    int bits = 0;
    if (lost_ || kind_ != Kind::kSerial || ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    dtr = (bits & TIOCM_DTR) != 0;
    rts = (bits & TIOCM_RTS) != 0;
    return true;
  }

  ModemInputs Inputs() override {
    if (lost_) return {};
    if (kind_ != Kind::kSerial) {
      const bool up = !hungUp_;
      return {up, up, false, up};
    }
    // The modem lines are read at most every few milliseconds; the door asks for the carrier
    // at every character it writes.
    const int64_t now = NowMs();
    if (now - lastInputs_ >= 5) {
      lastInputs_ = now;
      int bits = 0;
      if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        HungUp();
        return {};
      }
      inputs_ = {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                 (bits & TIOCM_CD) != 0};
    }
    return inputs_;
  }

  void HungUp() override {
    if (kind_ == Kind::kPtyMaster) {
      // Nobody has the other side open; a new caller may open it again.
      hungUp_ = true;
      return;
    }
    // The device is gone (unplugged) or the other side of the pair closed for good.
    lost_ = true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  bool Quiet() const override {
    if (lost_) return true;
    if (kind_ == Kind::kPtyMaster && hungUp_) {
      hungUp_ = OtherSideClosed();
      return hungUp_;
    }
    return false;
  }

  bool Paced() const override { return kind_ != Kind::kSerial; }
  std::string Name() const override { return name_; }

 private:
  bool OtherSideClosed() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
  }

  int fd_;
  std::string name_;
  Kind kind_;
  std::string link_;
  std::string slaveName_;
  bool lost_ = false;
  mutable bool hungUp_ = false;
  int64_t lastInputs_ = -1000;
  ModemInputs inputs_;
};

std::shared_ptr<LineDevice> OpenNewPty(const std::string& link) {
  if (link.empty()) return nullptr;
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return nullptr;  // never clobber
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
    close(fd);
    return nullptr;
  }
  char name[128];
  if (ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return nullptr;
  }
  // The master shows a hang-up only once its other side has been open; opening and closing it
  // here once makes "nobody there" visible from the start.
  const int once = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (once >= 0) {
    termios t{};
    if (tcgetattr(once, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(once, TCSANOW, &t);
    }
    close(once);
  }
  unlink(link.c_str());
  if (symlink(name, link.c_str()) != 0) {
    close(fd);
    return nullptr;
  }
  auto line = std::make_shared<HostLine>(fd, link, HostLine::Kind::kPtyMaster, link);
  line->SetSlaveName(name);
  return line;
}

}  // namespace

std::shared_ptr<LineDevice> OpenHostLine(const std::string& setting) {
  if (setting.empty() || setting == "none" || setting == "NONE") return nullptr;
  if (setting.rfind("pty:", 0) == 0) return OpenNewPty(setting.substr(4));
  const int fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) {
    close(fd);
    return nullptr;
  }
  int bits = 0;
  HostLine::Kind kind = HostLine::Kind::kSerial;
  if (ioctl(fd, TIOCMGET, &bits) != 0) {
    if (errno != ENOTTY && errno != EINVAL) {
      close(fd);  // no hardware behind the device node, or the pair's other side is gone
      return nullptr;
    }
    kind = HostLine::Kind::kPtySide;  // a terminal without modem lines: a pseudo-terminal
  }
  auto line = std::make_shared<HostLine>(fd, setting, kind);
  LineFormat f;
  line->Configure(f);
  return line;
}

}  // namespace platform::serial
