// A caller's line in UTF-8: the door's code page 437 out, the caller's UTF-8 in.
#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/serial/linedevice.h"

namespace platform::serial {
namespace {

constexpr uint8_t kUnknown = '?';
constexpr int kReadChunk = 256;

class Utf8Line final : public LineDevice {
 public:
  Utf8Line(std::shared_ptr<LineDevice> line, bool on) : line_(std::move(line)), on_(on) {}

  int Fd() const override { return line_->Fd(); }
  int WriteFd() const override { return line_->WriteFd(); }
  bool InputReady() const override { return !in_.empty() || line_->InputReady(); }

  int Read(uint8_t* buf, int n) override {
    if (in_.empty()) {
      if (!Active()) return line_->Read(buf, n);
      uint8_t raw[kReadChunk];
      const int r = line_->Read(raw, std::min(n, kReadChunk));
      for (int i = 0; i < r; ++i) Decode(raw[i]);
    }
    const int k = std::min<int>(n, static_cast<int>(in_.size()));
    std::copy(in_.begin(), in_.begin() + k, buf);
    in_.erase(0, static_cast<size_t>(k));
    return k;
  }

  bool Write(uint8_t byte) override { return WriteSome(&byte, 1) == 1; }

  int WriteSome(const uint8_t* buf, int n) override {
    Push();
    if (!out_.empty()) return 0;  // the line still has the last bytes to take
    if (!Active()) return line_->WriteSome(buf, n);
    for (int i = 0; i < n; ++i) {
      if (buf[i] < 0x80)
        out_.push_back(static_cast<char>(buf[i]));
      else
        AppendUtf8(out_, Cp437ToUnicode(buf[i]));
    }
    Push();
    return n;
  }

  void Configure(const LineFormat& format) override { line_->Configure(format); }
  void SetOutputs(bool dtr, bool rts) override { line_->SetOutputs(dtr, rts); }
  bool CurrentOutputs(bool& dtr, bool& rts) override { return line_->CurrentOutputs(dtr, rts); }
  ModemInputs Inputs() override {
    Push();
    return line_->Inputs();
  }
  void HungUp() override { line_->HungUp(); }
  bool Quiet() const override { return line_->Quiet(); }
  bool Paced() const override { return line_->Paced(); }
  int64_t OutputHoldMs() const override {
    return out_.empty() ? line_->OutputHoldMs() : 1;  // what waits here is looked at again soon
  }
  bool CallerChoseUtf8() const override { return Active(); }
  std::string Name() const override { return line_->Name(); }

 private:
  bool Active() const { return on_ || line_->CallerChoseUtf8(); }

  // Hands the line what it takes of the translated bytes.
  void Push() {
    while (!out_.empty()) {
      const int k = line_->WriteSome(reinterpret_cast<const uint8_t*>(out_.data()),
                                     static_cast<int>(out_.size()));
      if (k <= 0) return;
      out_.erase(0, static_cast<size_t>(k));
    }
  }

  void Decode(uint8_t b) {
    if (need_ > 0 && (b & 0xC0) == 0x80) {
      cp_ = cp_ << 6 | (b & 0x3F);
      if (--need_ == 0) Take();
      return;
    }
    if (need_ > 0) {
      in_.push_back(static_cast<char>(kUnknown));  // a sequence cut short
      need_ = 0;
    }
    if (b < 0x80) {
      in_.push_back(static_cast<char>(b));
    } else if ((b & 0xE0) == 0xC0) {
      cp_ = b & 0x1F, need_ = 1, min_ = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp_ = b & 0x0F, need_ = 2, min_ = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp_ = b & 0x07, need_ = 3, min_ = 0x10000;
    } else {
      in_.push_back(static_cast<char>(kUnknown));
    }
  }

  void Take() {
    // An overlong form is no character; a code page byte below 0x80 for a character above
    // (the glyphs of the control bytes) would be a control byte the caller never typed.
    const int b = cp_ >= min_ && cp_ <= 0x10FFFF ? UnicodeToCp437(cp_) : -1;
    in_.push_back(static_cast<char>(b >= 0x80 ? b : kUnknown));
  }

  std::shared_ptr<LineDevice> line_;
  bool on_;
  std::string out_;  // translated bytes the line has not taken yet
  std::string in_;   // decoded bytes the UART has not taken yet
  char32_t cp_ = 0, min_ = 0;
  int need_ = 0;
};

}  // namespace

std::shared_ptr<LineDevice> MakeUtf8Line(std::shared_ptr<LineDevice> line, bool on) {
  if (!line) return line;
  return std::make_shared<Utf8Line>(std::move(line), on);
}

}  // namespace platform::serial
