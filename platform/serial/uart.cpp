/*
 * Keeps the register state of a 16450 and works out from it what a program reads. Program accesses
 * enter through Read and Write, which may call the line side in mid-access; the line side answers
 * through ShiftSent, Received, BreakReceived and SetModemInputs. Both sides share the full flags
 * and the latched interrupt causes, and InterruptId computes the current interrupt from these on
 * demand. No time passes in here: CharNs only tells the line side how long a character takes.
 */
#include "platform/serial/uart.h"

namespace platform::serial {

namespace {

// The divisor latch's 0 counts as 65536.
uint32_t DivisorCount(uint16_t dl) {
  // PowerOn leaves the divisor at 0, so Format and CharNs would divide or multiply by zero without
  // this.
  return dl ? dl : 65536;
}

}  // namespace

void Uart::PowerOn() {
  *this = Uart{};
}

LineFormat Uart::Format() const {
  LineFormat f;
  f.rate = static_cast<uint32_t>(kUartClockRate) / DivisorCount(dl_);
  f.dataBits = 5 + (lcr_ & kLcrWordLength);
  f.stopBits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
  const bool even = lcr_ & kLcrEvenParity;
  if (!(lcr_ & kLcrParity)) {
    // Stick parity fixes the parity bit: space (0) with even parity selected, mark (1) without.
    f.parity = 'N';
  } else if (lcr_ & kLcrStickParity) {
    f.parity = even ? 'S' : 'M';
  } else {
    f.parity = even ? 'E' : 'O';
  }
  return f;
}

int64_t Uart::CharNs() const {
  const int64_t bits = 1 + 5 + (lcr_ & kLcrWordLength) + ((lcr_ & kLcrTwoStopBits) ? 2 : 1) +
                       ((lcr_ & kLcrParity) ? 1 : 0);
  // Multiplying first keeps the fraction until the end; 8N1 gives 1+5+3+1 = 10 bits, and even 12
  // bits at divisor 65536 fit in 64 bits.
  return bits * DivisorCount(dl_) * 1'000'000'000LL / kUartClockRate;
}

uint8_t Uart::InterruptId() const {
  // The order of the tests is the priority: a lower cause shows only once those above it are
  // cleared or disabled.
  if ((ier_ & kIerLineStatus) && (lsrErrors_ & kLsrErrors)) return kIirLineStatus;
  if ((ier_ & kIerReceived) && rbrFull_) return kIirReceived;
  if ((ier_ & kIerTransmitEmpty) && threPending_) return kIirTransmitEmpty;
  if ((ier_ & kIerModemStatus) && (msrDelta_ & kMsrDeltas)) return kIirModemStatus;
  return kIirNone;
}

uint8_t Uart::Read(int reg, UartLineSide& line) {
  switch (reg) {
    case kUartData: {
      if (lcr_ & kLcrDivisorLatch) return static_cast<uint8_t>(dl_ & 0xFF);
      const uint8_t b = rbr_;
      // The byte is saved and the buffer marked empty before the call, so the line side can
      // deliver the next byte from inside it without an overrun.
      rbrFull_ = false;
      line.ReceiverRead();
      return b;
    }
    case kUartInterruptEnable:
      if (lcr_ & kLcrDivisorLatch) return static_cast<uint8_t>(dl_ >> 8);
      return ier_;
    case kUartInterruptId: {
      const uint8_t v = InterruptId();
      // Only a read that reports this cause clears it; hidden behind a higher one, it stays
      // latched.
      if (v == kIirTransmitEmpty) threPending_ = false;
      return v;
    }
    case kUartLineControl:
      return lcr_;
    case kUartModemControl:
      return mcr_;
    case kUartLineStatus: {
      line.LineStatusWanted();
      uint8_t v = lsrErrors_ | (rbrFull_ ? kLsrDataReady : 0);
      if (!thrFull_) v |= kLsrHoldingEmpty;
      if (!thrFull_ && !tsrFull_) v |= kLsrShiftEmpty;
      lsrErrors_ = 0;
      return v;
    }
    case kUartModemStatus: {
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
    case kUartData:
      if (lcr_ & kLcrDivisorLatch) {
        dl_ = static_cast<uint16_t>((dl_ & 0xFF00) | value);
        return;
      }
      thr_ = value;
      thrFull_ = true;
      threPending_ = false;
      // With the shifter idle the byte falls straight through and the interrupt is latched again
      // at once; a second byte waits in the holding register until ShiftSent.
      if (!tsrFull_) {
        tsr_ = thr_;
        tsrFull_ = true;
        thrFull_ = false;
        threPending_ = true;
      }
      line.TransmitterLoaded();
      return;
    case kUartInterruptEnable: {
      if (lcr_ & kLcrDivisorLatch) {
        dl_ = static_cast<uint16_t>((dl_ & 0x00FF) | (value << 8));
        return;
      }
      // Enabling the transmitter-empty interrupt with the holding register empty raises it.
      if (!(ier_ & kIerTransmitEmpty) && (value & kIerTransmitEmpty) && !thrFull_)
        threPending_ = true;
      const bool watch = !(ier_ & kIerModemStatus) && (value & kIerModemStatus);
      ier_ = value & kIerAll;
      if (watch) line.ModemWatchStarted();
      return;
    }
    case kUartInterruptId:
      return;  // FIFO control: a 16450 has none
    case kUartLineControl:
      lcr_ = value;
      // The divisor is written in two halves, so a half-changed rate is not announced: 0x83, low,
      // high, 0x03 gives one call, at the end.
      if (!(value & kLcrDivisorLatch)) line.FormatSet();
      return;
    case kUartModemControl:
      mcr_ = value & kMcrBits;
      line.OutputsSet(Dtr(), Rts());
      return;
    case kUartLineStatus:
    case kUartModemStatus:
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
  if (rbrFull_) lsrErrors_ |= kLsrOverrun;
  rbr_ = byte;
  rbrFull_ = true;
}

void Uart::BreakReceived() {
  Received(0);
  lsrErrors_ |= kLsrBreak | kLsrFramingError;
}

void Uart::SetModemInputs(const ModemInputs& in, bool deltas) {
  const uint8_t lines = (in.cts ? kMsrCts : 0) | (in.dsr ? kMsrDsr : 0) | (in.ri ? kMsrRi : 0) |
                        (in.dcd ? kMsrDcd : 0);
  // Without deltas the inputs become the new baseline silently.
  if (deltas) {
    const uint8_t changed = lines ^ msrLines_;
    if (changed & kMsrCts) msrDelta_ |= kMsrDeltaCts;
    if (changed & kMsrDsr) msrDelta_ |= kMsrDeltaDsr;
    if ((msrLines_ & kMsrRi) && !(lines & kMsrRi)) msrDelta_ |= kMsrTrailingRi;
    if (changed & kMsrDcd) msrDelta_ |= kMsrDeltaDcd;
  }
  msrLines_ = lines;
}

void Uart::TakeOutputs(bool dtr, bool rts) {
  mcr_ = static_cast<uint8_t>((mcr_ & ~(kMcrDtr | kMcrRts)) | (dtr ? kMcrDtr : 0) |
                              (rts ? kMcrRts : 0));
}

}  // namespace platform::serial
