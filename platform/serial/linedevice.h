// What lies on the line side of an emulated UART: a host serial device through termios, a
// pseudo-terminal, a byte stream (standard I/O, a socket; lines.h), or an in-memory peer that
// tests talk to.
//
// A device is used by the machine only, always under the machine's lock, from the hardware
// thread or from whichever thread is doing port I/O. Nothing here blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace platform::serial {

// Line format as the UART's registers give it.
struct LineFormat {
  uint32_t rate = 115200;  // bits per second, 115200 / divisor (0 for divisor 0)
  int dataBits = 8;        // 5..8
  int stopBits = 1;        // 1 or 2 (1.5 for 5-bit words is sent as 2)
  char parity = 'N';       // N, O, E, M (mark), S (space)
};

struct ModemInputs {
  bool cts = false, dsr = false, ri = false, dcd = false;
};

class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // Descriptor for the hardware thread to poll, or -1 (the device then feeds the machine itself).
  virtual int Fd() const { return -1; }
  // Descriptor to poll for room to write when the transmitter waits; most devices have one
  // descriptor for both ways (standard input and output are two).
  virtual int WriteFd() const { return Fd(); }
  // True when the device has bytes of its own for the UART (a modem's answer) that its
  // descriptor will not show: the machine takes them after each write to the device.
  virtual bool InputReady() const { return false; }
  // Takes up to n received bytes. Returns the count, 0 for none now.
  virtual int Read(uint8_t* buf, int n) = 0;
  // Offers one byte to the line. false: the line cannot take it now (the transmitter waits).
  virtual bool Write(uint8_t byte) = 0;
  // Offers several bytes; returns how many the line took (0: none now).
  virtual int WriteSome(const uint8_t* buf, int n) {
    int k = 0;
    while (k < n && Write(buf[k])) ++k;
    return k;
  }
  virtual void Configure(const LineFormat& /*format*/) {}
  virtual void SetOutputs(bool /*dtr*/, bool /*rts*/) {}
  // The device's DTR and RTS as found when the UART takes it over; false when it cannot tell.
  virtual bool CurrentOutputs(bool& /*dtr*/, bool& /*rts*/) { return false; }
  virtual ModemInputs Inputs() = 0;
  // Called by the hardware thread when poll reported an error or hang-up on Fd(). A device whose
  // other side may come back returns true and is polled for that again later.
  virtual void HungUp() {}
  // True when the descriptor should not be polled for now (hung up, waiting for the other side).
  virtual bool Quiet() const { return false; }
  // True when the UART should send and receive no faster than the line rate (an emulated line);
  // a host serial device is paced by its own hardware.
  virtual bool Paced() const { return false; }
  // How long (ms) the device still holds bytes it took for a decision on what follows them;
  // -1 for none. The hardware thread looks at the device (Inputs) again after that long, and the
  // device then writes them out.
  virtual int64_t OutputHoldMs() const { return -1; }
  // True once the caller's client agreed to UTF-8 (a telnet client's CHARSET).
  virtual bool CallerChoseUtf8() const { return false; }
  // A short name for messages: the device path or "peer".
  virtual std::string Name() const = 0;
};

// The line as a caller on a UTF-8 terminal needs it: what the door sends is code page 437 and
// goes out as UTF-8 (bytes below 0x80, the ANSI sequences and CR, LF, BS, BEL among them, pass
// unchanged); what the caller sends is UTF-8 and comes in as code page 437, a character the code
// page lacks (or has only as the glyph of a control byte) as "?". With on false it passes every
// byte until the line says the caller chose UTF-8 (CallerChoseUtf8).
std::shared_ptr<LineDevice> MakeUtf8Line(std::shared_ptr<LineDevice> line, bool on);

// Opens a host device for a line setting (see SetLineSetting): a terminal device, a pseudo-terminal
// side, or "pty:LINK". nullptr when the path is missing, not a terminal, or cannot be opened.
std::shared_ptr<LineDevice> OpenHostLine(const std::string& setting);

// The far end of a line, in memory. The test is the remote side: what it sends arrives at the UART
// at once (no line rate), what the UART sends collects here.
class MemoryPeer : public LineDevice {
 public:
  // The remote sends bytes.
  void Send(const std::string& bytes);
  // The remote sends a break: the UART sees a zero byte with the break and framing-error bits.
  void SendBreak();
  // Everything the UART has sent so far, and clears it.
  std::string TakeSent();
  // While false the line takes nothing: the UART's transmitter stays busy.
  void SetAccepting(bool on);
  // The remote's modem signals as the UART sees them.
  void SetInputs(ModemInputs in);
  bool Dtr() const;
  bool Rts() const;
  LineFormat Format() const;

  int Read(uint8_t* buf, int n) override;
  bool Write(uint8_t byte) override;
  void Configure(const LineFormat& format) override { format_ = format; }
  void SetOutputs(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  ModemInputs Inputs() override { return inputs_; }
  std::string Name() const override { return "peer"; }

 private:
  std::deque<uint8_t> toUart_;
  std::string sent_;
  bool accepting_ = true;
  bool dtr_ = false, rts_ = false;
  ModemInputs inputs_{true, true, false, true};
  LineFormat format_;
};

}  // namespace platform::serial
