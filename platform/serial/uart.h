// The 8250/16450 UART's registers as a program sees them at its eight I/O addresses. What lies
// behind the chip (the line, its pace, the device) is the line side's business: the chip tells it
// what a register access asks for, and the line side moves bytes through the shift registers and
// hands in the modem inputs.
#pragma once

#include <cstdint>

#include "platform/serial/linedevice.h"
#include "platform/serial/registers.h"

namespace platform::serial {

// What a register access asks of the line side behind the chip. Every call comes while the
// access runs, so the line side sees the registers as they are at that moment.
class UartLineSide {
 public:
  virtual ~UartLineSide() = default;
  // The receive buffer was read: the next byte may come in.
  virtual void ReceiverRead() {}
  // A byte is in the shift register: it may go out.
  virtual void TransmitterLoaded() {}
  // The line status is about to be read: catch up with the line first.
  virtual void LineStatusWanted() {}
  // The modem status is about to be read: take the modem inputs now.
  virtual void ModemStatusWanted() {}
  // The line control register was written with the divisor latch closed: the format is set.
  virtual void FormatSet() {}
  // The modem control register was written.
  virtual void OutputsSet(bool /*dtr*/, bool /*rts*/) {}
  // The modem-status interrupt was just enabled: the line side starts watching the inputs.
  virtual void ModemWatchStarted() {}
};

class Uart {
 public:
  // Every register cleared, both transmitter registers and the receiver empty.
  void PowerOn();

  // IN and OUT on register reg (kUartData..kUartScratch), with reads that clear what they clear
  // on the chip.
  uint8_t Read(int reg, UartLineSide& line);
  void Write(int reg, uint8_t value, UartLineSide& line);

  // Interrupt identification as register 2 would read, without the read's effect.
  uint8_t InterruptId() const;
  // The interrupt output as it reaches the bus: something pending, gated by OUT2.
  bool InterruptOut() const { return (mcr_ & kMcrOut2) && InterruptId() != kIirNone; }
  LineFormat Format() const;
  // Time of one character on the line at the current format (start, data, parity, stop bits).
  int64_t CharNs() const;
  uint16_t Divisor() const { return dl_; }
  uint8_t LineControl() const { return lcr_; }
  uint8_t ModemControl() const { return mcr_; }
  uint8_t InterruptEnable() const { return ier_; }
  bool Dtr() const { return mcr_ & kMcrDtr; }
  bool Rts() const { return mcr_ & kMcrRts; }

  // The line side.
  bool ShiftFull() const { return tsrFull_; }
  uint8_t ShiftByte() const { return tsr_; }
  // The shift register's byte is on the line; the holding register's byte moves in behind it
  // and the transmitter-empty interrupt is raised.
  void ShiftSent();
  bool ReceiverFull() const { return rbrFull_; }
  // A byte arrives; over one not yet read it is an overrun.
  void Received(uint8_t byte);
  // A break arrives: a zero byte with the break and framing-error bits.
  void BreakReceived();
  // The modem inputs; with deltas a change sets its delta bit (RI on its trailing edge).
  void SetModemInputs(const ModemInputs& in, bool deltas);
  // DTR and RTS as the line already has them, when the chip takes over a line.
  void TakeOutputs(bool dtr, bool rts);

 private:
  uint8_t rbr_ = 0, thr_ = 0, tsr_ = 0;
  bool rbrFull_ = false, thrFull_ = false, tsrFull_ = false;
  bool threPending_ = false;  // the transmitter-empty interrupt is latched
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  uint8_t lsrErrors_ = 0;  // kLsrErrors bits
  uint8_t msrLines_ = 0;   // kMsrCts, kMsrDsr, kMsrRi, kMsrDcd
  uint8_t msrDelta_ = 0;   // kMsrDeltas bits
  uint16_t dl_ = 0;
};

}  // namespace platform::serial
