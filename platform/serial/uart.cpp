/*
 * Turns port accesses into changes of the register fields and calls the line side where it has to
 * act. A byte to send goes from thr_ to tsr_ and leaves when ShiftSent is called; a byte coming in
 * through Received waits in rbr_ for a read. The interrupt code is not stored: InterruptId works
 * it out from the enable bits and the pending state, so the other methods have to keep those
 * fields right.
 */
#include "platform/serial/uart.h"

namespace platform::serial {

void Uart::PowerOn() {
  *this = Uart{};
}

LineFormat Uart::Format() const {
  LineFormat f;
  // A latch of 0 counts as 65536, which also keeps the division defined. A latch of 12 gives
  // 115200 / 12 = 9600.
  const uint32_t div = dl_ ? dl_ : 65536;
  f.rate = 115200 / div;
  f.dataBits = 5 + (lcr_ & 3);
  f.stopBits = (lcr_ & 4) ? 2 : 1;
  if (!(lcr_ & 0x08)) {
    f.parity = 'N';
  } else if (lcr_ & 0x20) {
    f.parity = (lcr_ & 0x10) ? 'S' : 'M';
  } else {
    f.parity = (lcr_ & 0x10) ? 'E' : 'O';
  }
  return f;
}

int64_t Uart::CharNs() const {
  const int64_t bits = 1 + 5 + (lcr_ & 3) + ((lcr_ & 4) ? 2 : 1) + ((lcr_ & 8) ? 1 : 0);
  const int64_t div = dl_ ? dl_ : 65536;
  // Multiplying first keeps the precision: 8N1 at divisor 12 is 10 * 12 * 1e9 / 115200 = 1041666
  // ns. The largest product, 12 bits at 65536, still fits 64 bits.
  return bits * div * 1'000'000'000LL / 115200;
}

uint8_t Uart::InterruptId() const {
  // Tested from highest priority down, so a lower source shows only after those above it are
  // cleared or disabled.
  if ((ier_ & 4) && (lsrErrors_ & 0x1E)) return 0x06;
  if ((ier_ & 1) && rbrFull_) return 0x04;
  if ((ier_ & 2) && threPending_) return 0x02;
  if ((ier_ & 8) && (msrDelta_ & 0x0F)) return 0x00;
  return 0x01;
}

uint8_t Uart::Read(int reg, UartLineSide& line) {
  switch (reg) {
    case kData: {
      if (lcr_ & 0x80) return static_cast<uint8_t>(dl_ & 0xFF);
      // Copied, and the full flag dropped, before the call: the line side may deliver the next
      // byte from inside it, which would replace rbr_ and otherwise count as an overrun.
      const uint8_t b = rbr_;
      rbrFull_ = false;
      line.ReceiverRead();
      return b;
    }
    case kInterruptEnable:
      if (lcr_ & 0x80) return static_cast<uint8_t>(dl_ >> 8);
      return ier_;
    case kInterruptId: {
      const uint8_t v = InterruptId();
      // The latch is cleared only when this read reported it; behind a received byte (0x04) it
      // stays pending.
      if (v == 0x02) threPending_ = false;
      return v;
    }
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus: {
      line.LineStatusWanted();
      uint8_t v = lsrErrors_ | (rbrFull_ ? 0x01 : 0);
      if (!thrFull_) v |= 0x20;
      if (!thrFull_ && !tsrFull_) v |= 0x40;
      lsrErrors_ = 0;
      return v;
    }
    case kModemStatus: {
      line.ModemStatusWanted();
      const uint8_t v = msrLines_ | msrDelta_;
      msrDelta_ = 0;
      return v;
    }
    default:
      return scr_;
  }
}

void Uart::Write(int reg, uint8_t value, UartLineSide& line) {
  switch (reg) {
    case kData:
      if (lcr_ & 0x80) {
        dl_ = static_cast<uint16_t>((dl_ & 0xFF00) | value);
        return;
      }
      thr_ = value;
      thrFull_ = true;
      threPending_ = false;
      if (!tsrFull_) {
        tsr_ = thr_;
        tsrFull_ = true;
        thrFull_ = false;
        threPending_ = true;
      }
      line.TransmitterLoaded();
      return;
    case kInterruptEnable: {
      if (lcr_ & 0x80) {
        dl_ = static_cast<uint16_t>((dl_ & 0x00FF) | (value << 8));
        return;
      }
      // Enabling the transmitter-empty interrupt with the holding register empty raises it.
      if (!(ier_ & 2) && (value & 2) && !thrFull_) threPending_ = true;
      // Compared before ier_ is replaced, so rewriting an already set bit does not start the watch
      // again.
      const bool watch = !(ier_ & 8) && (value & 8);
      ier_ = value & 0x0F;
      if (watch) line.ModemWatchStarted();
      return;
    }
    case kInterruptId:
      return;  // FIFO control: a 16450 has none
    case kLineControl:
      lcr_ = value;
      if (!(value & 0x80)) line.FormatSet();
      return;
    case kModemControl:
      mcr_ = value & 0x1F;
      line.OutputsSet(Dtr(), Rts());
      return;
    case kLineStatus:
    case kModemStatus:
      return;
    default:
      scr_ = value;
      return;
  }
}

void Uart::ShiftSent() {
  tsrFull_ = false;
  if (thrFull_) {
    tsr_ = thr_;
    tsrFull_ = true;
    thrFull_ = false;
    threPending_ = true;
  }
}

void Uart::Received(uint8_t byte) {
  if (rbrFull_) lsrErrors_ |= 0x02;
  rbr_ = byte;
  rbrFull_ = true;
}

void Uart::BreakReceived() {
  Received(0);
  // Added to what Received set: over an unread byte the errors become 0x02 | 0x18 = 0x1A.
  lsrErrors_ |= 0x18;
}

void Uart::SetModemInputs(const ModemInputs& in, bool deltas) {
  const uint8_t lines =
      (in.cts ? 0x10 : 0) | (in.dsr ? 0x20 : 0) | (in.ri ? 0x40 : 0) | (in.dcd ? 0x80 : 0);
  if (deltas) {
    // Needs the old msrLines_, so the new lines are stored last. Deltas pile up until the modem
    // status is read.
    const uint8_t changed = lines ^ msrLines_;
    if (changed & 0x10) msrDelta_ |= 0x01;
    if (changed & 0x20) msrDelta_ |= 0x02;
    if ((msrLines_ & 0x40) && !(lines & 0x40)) msrDelta_ |= 0x04;  // trailing edge of RI
    if (changed & 0x80) msrDelta_ |= 0x08;
  }
  msrLines_ = lines;
}

void Uart::TakeOutputs(bool dtr, bool rts) {
  mcr_ = static_cast<uint8_t>((mcr_ & ~0x03) | (dtr ? 1 : 0) | (rts ? 2 : 0));
}

}  // namespace platform::serial
