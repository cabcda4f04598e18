// The plain stream backend, for runs without a terminal (a script, a cron job, a pipe): what the
// program writes goes out as UTF-8 text lines with no escape codes, keys are the bytes of stdin.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/program.h"

namespace plat {
namespace {

// Output is written at least this often, so a long quiet run does not hold it back forever.
constexpr size_t kOutHighWater = 64 * 1024;

class StreamBackend final : public ConsoleBackend {
 public:
  StreamBackend(int inFd, int outFd)
      : in_(inFd),
        out_(outFd),
        keys_(KeyDecoder::Options{KeyDecoder::Charset::kUtf8, false, true}) {}

  void Present(const uint8_t*, int, int) override { WriteOut(); }
  void Wrote(uint8_t ch) override;
  void Moved() override {
    if (cols_ > 0) EndLine();
  }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return ended_; }
  void Shutdown() override {
    if (cols_ > 0) EndLine();
    WriteOut();
  }

 private:
  void EndLine();
  void FlushPartial();
  void WriteOut();
  bool ReadSome(std::deque<uint8_t>& out);

  int in_, out_;
  KeyDecoder keys_;
  std::u32string pend_;  // characters of the current line not written yet
  int cols_ = 0;         // characters on the current line, written or not
  std::string buf_;      // output waiting for write()
  bool outClosed_ = false;
  bool ended_ = false;
};

void StreamBackend::Wrote(uint8_t ch) {
  switch (ch) {
    case 7:  // no bell in a text stream
    case 13:
      return;
    case 10:
      EndLine();
      return;
    case 8:
      // A character already sent out (a prompt shown before a wait) stays as it is.
      if (!pend_.empty()) pend_.pop_back();
      if (cols_ > 0) --cols_;
      return;
    default:
      break;
  }
  if (cols_ >= kScreenCols) EndLine();  // wraps where the screen would
  pend_ += ch == 0 ? U' ' : Cp437ToUnicode(ch);
  ++cols_;
  if (buf_.size() > kOutHighWater) WriteOut();
}

void StreamBackend::EndLine() {
  size_t n = pend_.size();
  while (n > 0 && pend_[n - 1] == U' ') --n;
  for (size_t i = 0; i < n; ++i) AppendUtf8(buf_, pend_[i]);
  buf_ += '\n';
  pend_.clear();
  cols_ = 0;
}

// Sends the unfinished line (a prompt) without its trailing spaces; they follow if more text
// comes on the same line.
void StreamBackend::FlushPartial() {
  size_t n = pend_.size();
  while (n > 0 && pend_[n - 1] == U' ') --n;
  for (size_t i = 0; i < n; ++i) AppendUtf8(buf_, pend_[i]);
  pend_.erase(0, n);
  WriteOut();
}

void StreamBackend::WriteOut() {
  if (outClosed_) {
    buf_.clear();
    return;
  }
  size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t w = write(out_, buf_.data() + done, buf_.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      struct pollfd p = {out_, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else {
      outClosed_ = true;  // the reader went away: the program runs on without output
      break;
    }
  }
  buf_.clear();
}

bool StreamBackend::ReadSome(std::deque<uint8_t>& out) {
  char buf[4096];
  const ssize_t n = read(in_, buf, sizeof buf);
  if (n > 0) {
    keys_.Feed(std::string_view(buf, static_cast<size_t>(n)), out);
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  ended_ = true;  // end of input, or input that cannot be read
  return false;
}

bool StreamBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  const size_t before = out.size();
  if (ended_) return false;
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  bool shown = false;
  for (;;) {
    proc::CheckTermination();
    if (proc::Terminating()) {  // after a terminating signal nothing more is read
      ended_ = true;
      return false;
    }
    int64_t left = -1;
    if (timeoutMs >= 0) {
      left = timeoutMs - (clock.MonotonicMs() - start);
      if (left < 0) left = 0;
    }
    if (!shown && left != 0 && !proc::WaitReadable(in_, 0)) {
      // About to block: whoever feeds the input must see the prompt first.
      FlushPartial();
      shown = true;
    }
    if (proc::WaitReadable(in_, left)) {
      ReadSome(out);
      // The end of the input answers the prompt that is waiting with one ESC, so that a timed
      // question ("create one? [y/N]") does not sit out its whole wait.
      if (ended_) out.push_back(27);
      if (out.size() > before) return true;
    } else if (left == 0) {
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeStreamBackend(int inFd, int outFd) {
  return std::make_unique<StreamBackend>(inFd, outFd);
}

}  // namespace plat
