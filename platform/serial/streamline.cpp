// A caller's line over a byte stream (standard I/O, a socket): what the door sends passes the
// modem's command filter and, on a telnet connection, the telnet encoder; what the caller sends
// passes the telnet decoder. Nothing here blocks: descriptors are used without waiting, and the
// machine's hardware thread polls them.
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/program.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"
#include "platform/serial/modemcommands.h"
#include "platform/serial/telnet.h"

namespace platform::serial {
namespace {

std::atomic<int64_t> g_stallLimitMs{10'000};
std::atomic<int> g_openLines{0};  // stream lines that take SIGHUP as their carrier's loss

// What the door has sent that the connection did not take yet; beyond this the line refuses
// more, and the UART's transmitter waits.
constexpr size_t kOutLimit = 4096;
constexpr size_t kReplyLimit = 4 * kOutLimit;
constexpr int kReadChunk = 256;
constexpr int64_t kCrHoldMs = 20;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// One descriptor as the line uses it, with what the line changed on it to put back.
struct End {
  int fd = -1;
  bool socket = false;
  bool tty = false;
  int savedFlags = -1;
  bool savedModes = false;
  termios modes{};

  // Takes f over; forInput also sets a terminal raw (the output side is the same terminal or
  // one whose modes the door's CR LF do not mind, and saving its modes after the input side
  // changed them would put the raw modes back at the end).
  void Take(int f, bool forInput) {
    fd = f;
    socket = IsSocket(f);
    if (socket) return;  // sockets are used with MSG_DONTWAIT: the BBS's own flags stay
    savedFlags = fcntl(f, F_GETFL);
    if (savedFlags >= 0 && !(savedFlags & O_NONBLOCK)) fcntl(f, F_SETFL, savedFlags | O_NONBLOCK);
    tty = isatty(f) != 0;
    if (forInput && tty && tcgetattr(f, &modes) == 0) {
      savedModes = true;
      termios raw = modes;
      cfmakeraw(&raw);
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(f, TCSANOW, &raw);
    }
  }

  void PutBack() {
    if (fd < 0) return;
    if (savedModes) tcsetattr(fd, TCSADRAIN, &modes);
    if (savedFlags >= 0) fcntl(fd, F_SETFL, savedFlags);
    savedModes = false;
    savedFlags = -1;
  }
};

class StreamLine final : public LineDevice {
 public:
  StreamLine(const StreamEnds& ends, bool telnet)
      : owned_(ends.owned), telnet_(telnet), name_(ends.name) {
    in_.Take(ends.in, true);
    if (ends.out == ends.in) {
      out_ = in_;
      out_.savedFlags = -1;  // one descriptor: put back once
      out_.savedModes = false;
    } else {
      out_.Take(ends.out, false);
    }
    ++g_openLines;
    proc::SetHangupIsCarrierLoss(true);
    if (telnet_) {
      pending_ = codec_.Greeting();
      FlushOut();
    }
  }

  ~StreamLine() override {
    if (!lost_ && codec_.HoldsCr()) {
      codec_.ReleaseCr(pending_);
      FlushOut();
    }
    Lose();
    if (--g_openLines == 0) proc::SetHangupIsCarrierLoss(false);
  }

  int Fd() const override { return lost_ ? -1 : in_.fd; }
  int WriteFd() const override { return lost_ ? -1 : out_.fd; }
  bool InputReady() const override { return !answers_.empty(); }

  int Read(uint8_t* buf, int n) override {
    if (!answers_.empty()) {
      const int k = std::min<int>(n, static_cast<int>(answers_.size()));
      std::copy(answers_.begin(), answers_.begin() + k, buf);
      answers_.erase(0, static_cast<size_t>(k));
      return k;
    }
    if (lost_ || n <= 0) return 0;
    uint8_t raw[kReadChunk];
    const size_t want = static_cast<size_t>(std::min(n, kReadChunk));
    const ssize_t r = in_.socket ? recv(in_.fd, raw, want, MSG_DONTWAIT) : read(in_.fd, raw, want);
    if (r == 0) {
      // End of input. A raw terminal also answers 0 when nothing waits; its hang-up shows in
      // the machine's poll instead.
      if (!in_.tty) Lose();
      return 0;
    }
    if (r < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Lose();  // reset, gone
      return 0;
    }
    std::string data;
    if (telnet_) {
      std::string reply;
      codec_.Decode(raw, static_cast<size_t>(r), data, reply);
      if (!reply.empty()) {
        // A client that floods requests without reading our answers gets no more of them.
        if (pending_.size() < kReplyLimit) pending_ += reply;
        FlushOut();
      }
    } else {
      data.assign(reinterpret_cast<const char*>(raw), static_cast<size_t>(r));
    }
    if (modem_.CommandMode()) return 0;  // a modem in command mode passes the caller nothing
    std::copy(data.begin(), data.end(), buf);
    return static_cast<int>(data.size());
  }

  bool Write(uint8_t byte) override { return WriteSome(&byte, 1) == 1; }

  int WriteSome(const uint8_t* buf, int n) override {
    if (lost_) return n;  // no carrier: the bytes go nowhere
    FlushOut();
    if (pending_.size() >= kOutLimit) return 0;
    // Takes as much as the limit leaves room for (a telnet byte may take two).
    const int room = static_cast<int>((kOutLimit - pending_.size()) / 2) + 1;
    const int take = std::min(n, room);
    std::string& direct = direct_;
    direct.clear();
    bool hangUp = false;
    int k = 0;
    while (k < take && !hangUp)
      hangUp = modem_.Take(buf[k++], direct, answers_) == ModemCommands::Action::kHangUp;
    if (telnet_) {
      codec_.Encode(reinterpret_cast<const uint8_t*>(direct.data()), direct.size(), pending_);
      if (codec_.HoldsCr()) crHeldSince_ = NowMs();
    } else {
      pending_ += direct;
    }
    FlushOut();
    if (hangUp) {
      HangUpConnection();
      return n;
    }
    return lost_ ? n : k;
  }

  ModemInputs Inputs() override {
    if (!lost_ && codec_.HoldsCr() && NowMs() - crHeldSince_ >= CrHoldMs()) {
      codec_.ReleaseCr(pending_);  // no LF came after it
      FlushOut();
    }
    if (!lost_ && proc::HangupReceived()) Lose();
    // A stall is judged on the connection as it is now: a caller who has read meanwhile takes
    // what waits, whether or not the door has written since.
    if (!lost_ && stallSince_ >= 0) FlushOut();
    if (!lost_ && stallSince_ >= 0 && NowMs() - stallSince_ >= g_stallLimitMs.load()) Lose();
    if (lost_) return {};
    return {true, true, false, true};
  }

  void HungUp() override { Lose(); }
  bool CallerChoseUtf8() const override { return telnet_ && codec_.Utf8(); }
  void Configure(const LineFormat& format) override { rate_ = format.rate; }
  int64_t OutputHoldMs() const override {
    if (lost_ || !codec_.HoldsCr()) return -1;
    return std::max<int64_t>(0, crHeldSince_ + CrHoldMs() - NowMs());
  }
  bool Quiet() const override { return lost_; }
  bool Paced() const override { return true; }
  std::string Name() const override { return name_; }

 private:
  // Writes what waits for the caller, as far as the connection takes it now.
  void FlushOut() {
    while (!lost_ && !pending_.empty()) {
      const ssize_t w =
          out_.socket ? send(out_.fd, pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                      : write(out_.fd, pending_.data(), pending_.size());
      if (w > 0) {
        pending_.erase(0, static_cast<size_t>(w));
        stallSince_ = -1;
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (stallSince_ < 0) stallSince_ = NowMs();
        return;
      }
      Lose();  // the caller's side is closed or reset
      return;
    }
    if (pending_.empty()) stallSince_ = -1;
  }

  // How long a CR waits for the door's next byte (an LF or not): a few of the line's byte times,
  // and never less than the time a busy machine may take between the two.
  int64_t CrHoldMs() const {
    const int64_t byteMs = rate_ > 0 ? 10'000 / static_cast<int64_t>(rate_) + 1 : 1;
    return std::max<int64_t>(kCrHoldMs, 3 * byteMs);
  }

  // "ATH": the connection ends, as a modem's hang-up ends the call.
  void HangUpConnection() {
    if (in_.socket) shutdown(in_.fd, SHUT_RDWR);
    if (out_.socket && out_.fd != in_.fd) shutdown(out_.fd, SHUT_RDWR);
    Lose();
  }

  void Lose() {
    if (lost_) return;
    lost_ = true;
    pending_.clear();
    answers_.clear();
    // Last taken, first put back: when both ends share one file (a terminal or a socket given
    // as standard input and output), the output end saved what the input end had changed.
    out_.PutBack();
    in_.PutBack();
    if (owned_) {
      if (out_.fd >= 0 && out_.fd != in_.fd) close(out_.fd);
      if (in_.fd >= 0) close(in_.fd);
      in_.fd = out_.fd = -1;
    }
  }

  End in_, out_;
  bool owned_;
  bool telnet_;
  std::string name_;
  bool lost_ = false;
  TelnetCodec codec_;
  ModemCommands modem_;
  std::string pending_;  // bytes for the caller not written yet
  std::string answers_;  // the modem's answers for the door
  std::string direct_;   // the door's bytes past the modem, kept to keep its room
  int64_t stallSince_ = -1;
  int64_t crHeldSince_ = 0;
  uint32_t rate_ = 0;
};

}  // namespace

std::shared_ptr<LineDevice> MakeStreamLine(const StreamEnds& ends, bool telnet) {
  return std::make_shared<StreamLine>(ends, telnet);
}

int64_t SetLineStallLimitMs(int64_t ms) {
  return g_stallLimitMs.exchange(ms);
}

}  // namespace platform::serial
