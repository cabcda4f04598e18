#include "doorkit/serialport.h"

#include <cctype>
#include <new>

#include "doorkit/portrecords.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"
#include "platform/serial/registers.h"

namespace doorkit {

namespace ps = platform::serial;
using ps::PortIn;
using ps::PortOut;

SerialDriver& Driver() {
  static SerialDriver driver;
  return driver;
}

namespace {

constexpr int64_t kWaitMs = 1000;  // a full transmit ring, and draining on close

// The wiring of COM port n (1..4).
const ps::ComPortWiring& Wiring(int n) {
  return ps::kComWiring[static_cast<size_t>(n - 1)];
}

void SerialInterrupt1() {
  SerialInterrupt(1);
}
void SerialInterrupt2() {
  SerialInterrupt(2);
}
void SerialInterrupt3() {
  SerialInterrupt(3);
}
void SerialInterrupt4() {
  SerialInterrupt(4);
}
constexpr ps::InterruptHandler kGroupEntry[kPortCount + 1] = {
    nullptr, &SerialInterrupt1, &SerialInterrupt2, &SerialInterrupt3, &SerialInterrupt4};

bool ValidPort(uint16_t port) {
  return port >= 1 && port <= kPortCount;
}

PortRecord& Port(uint16_t port) {
  return Driver().ports[port];
}

uint16_t Next(uint16_t index, uint16_t size) {
  ++index;
  return index >= size ? 0 : index;
}

uint16_t Count(uint16_t head, uint16_t tail, uint16_t size) {
  return head >= tail ? head - tail : size - tail + head;
}

void ResetPort(PortRecord& p, int n) {
  p.isOpen = false;
  p.irqGroup = 0;
  p.irq = Wiring(n).irq;
  p.vector = ps::VectorOfIrq(Wiring(n).irq);
  p.baseAddress = Wiring(n).base;
  p.lineStatus = 0;
  p.modemStatus = 0;
  p.reserved = 0;
  p.txXonXoff = p.txCts = p.txDsr = p.txDcd = false;
  p.rxXonXoff = false;
  p.rxRts = true;
  p.rxDtr = false;
  p.keepXonXoff = true;
  p.txEnabled = true;
  p.rxFlowOn = true;
  p.xoffReceived = false;
  p.ctsHold = p.dsrHold = p.dcdHold = false;
  p.txIdle = true;
  p.pendingCtrl = 0;
  p.onError = nullptr;
  p.onModemStatus = nullptr;
  p.rxBuffer = nullptr;
  p.rxSize = 4096;
  p.rxHead = 0;
  p.rxTail = 0;
  p.txBuffer = nullptr;
  p.txSize = 4096;
  p.txHead = 0;
  p.txTail = 0;
  p.rxOwned = p.txOwned = true;
}

void ReportError(uint16_t port) {
  if (Port(port).onError) Port(port).onError(port);
}

void LineEvent() {
  if (const LineEventProc proc = Driver().lineEventProc.load()) proc();
}

// Frees the buffers the driver allocated.
void FreeOwnedBuffers(PortRecord& p) {
  if (p.rxOwned && p.rxBuffer) {
    delete[] p.rxBuffer;
    p.rxBuffer = nullptr;
  }
  if (p.txOwned && p.txBuffer) {
    delete[] p.txBuffer;
    p.txBuffer = nullptr;
  }
  p.rxOwned = p.txOwned = false;
}

// The holds from the last modem status; the caller has interrupts disabled.
void ComputeHolds(PortRecord& p) {
  const uint8_t ms = p.modemStatus;
  p.ctsHold = p.txCts && !(ms & ps::kMsrCts);
  p.dsrHold = p.txDsr && !(ms & ps::kMsrDsr);
  p.dcdHold = p.txDcd && !(ms & ps::kMsrDcd);
}

bool AnyHold(const PortRecord& p) {
  return p.ctsHold || p.dsrHold || p.dcdHold;
}

void CloseAllPorts() {
  for (uint16_t port = 1; port <= kPortCount; ++port) ClosePort(port);
}

// ---- the interrupt side ----

void ServeLineStatus(uint16_t port, PortRecord& p) {
  uint8_t ls = PortIn(p.baseAddress + ps::kUartLineStatus);
  if (ls & ps::kLsrBreak) {
    ls &= static_cast<uint8_t>(~ps::kLsrFramingError);  // a break is not also a framing error
    PortIn(p.baseAddress + ps::kUartData);              // its zero byte is dropped
  }
  p.lineStatus = ls;
  ReportError(port);
}

void ServeReceived(uint16_t port, PortRecord& p) {
  const uint8_t byte = PortIn(p.baseAddress + ps::kUartData);
  const bool flowCtrl = byte == kXon || byte == kXoff;
  if (p.keepXonXoff || !flowCtrl) {
    const uint16_t next = Next(p.rxHead, p.rxSize);
    if (next == p.rxTail) {
      p.lineStatus = kRingOverflow;
      ReportError(port);
    } else {
      p.rxBuffer[p.rxHead] = byte;
      p.rxHead = next;
      LineEvent();
    }
  }
  if ((p.rxXonXoff || p.rxRts || p.rxDtr) && p.rxFlowOn &&
      Count(p.rxHead, p.rxTail, p.rxSize) > p.rxSize - p.rxSize / 4)
    SetReceiveFlow(port, false);
  if (p.txXonXoff && flowCtrl) {
    if (byte == kXoff) {
      p.txEnabled = false;
      p.xoffReceived = true;
    } else {
      p.xoffReceived = false;
      if (!AnyHold(p)) TransmitResume(port);
    }
  }
}

void ServeTransmitEmpty(PortRecord& p) {
  const uint16_t data = p.baseAddress + ps::kUartData;
  if (p.pendingCtrl != 0) {
    PortOut(data, p.pendingCtrl);
    p.pendingCtrl = 0;
  } else if (p.txHead != p.txTail && p.txEnabled) {
    PortOut(data, p.txBuffer[p.txTail]);
    p.txTail = Next(p.txTail, p.txSize);
  } else {
    p.txIdle = true;
  }
}

void ServeModemStatus(uint16_t port, PortRecord& p) {
  p.modemStatus = PortIn(p.baseAddress + ps::kUartModemStatus);
  ComputeHolds(p);
  if (AnyHold(p) || p.xoffReceived) {
    p.txEnabled = false;
  } else if (!p.txEnabled) {
    TransmitResume(port);
  }
  if (p.onModemStatus) p.onModemStatus(port);
  LineEvent();
}

// Serves one port until its UART has nothing pending.
void ServePort(uint16_t port) {
  PortRecord& p = Port(port);
  for (;;) {
    switch (PortIn(p.baseAddress + ps::kUartInterruptId)) {
      case ps::kIirLineStatus:
        ServeLineStatus(port, p);
        break;
      case ps::kIirReceived:
        ServeReceived(port, p);
        break;
      case ps::kIirTransmitEmpty:
        ServeTransmitEmpty(p);
        break;
      case ps::kIirModemStatus:
        ServeModemStatus(port, p);
        break;
      default:
        return;
    }
  }
}

// ---- the steps of OpenPort ----

// The first of the settings that the driver cannot take, or kPortOk.
PortErrorCode CheckSettings(const PortRecord& p, int32_t rate, uint16_t wordLength,
                            uint16_t stopBits, char parity) {
  if (rate < 50 || rate > ps::kUartClockRate) return kBadRate;
  if (wordLength < 5 || wordLength > 8) return kBadWordLength;
  if (stopBits < 1 || stopBits > 2) return kBadStopBits;
  if (parity != 'N' && parity != 'O' && parity != 'E' && parity != '1' && parity != '0')
    return kBadParity;
  if (p.rxSize < 2 || p.rxSize > 32767 || p.txSize < 2 || p.txSize > 32767) return kBadBufferSize;
  return kPortOk;
}

// Allocates the rings the port has none of; a caller's own buffer is left alone.
PortErrorCode AllocateBuffers(PortRecord& p) {
  p.rxOwned = p.txOwned = false;
  if (!p.rxBuffer) {
    p.rxBuffer = new (std::nothrow) uint8_t[p.rxSize];
    if (p.rxBuffer) p.rxOwned = true;
  }
  if (p.rxBuffer && !p.txBuffer) {
    p.txBuffer = new (std::nothrow) uint8_t[p.txSize];
    if (p.txBuffer) p.txOwned = true;
  }
  return p.rxBuffer && p.txBuffer ? kPortOk : kNoMemory;
}

uint8_t LineControl(uint16_t wordLength, uint16_t stopBits, char parity) {
  uint8_t lcr = static_cast<uint8_t>(wordLength - 5);
  if (stopBits == 2) lcr |= ps::kLcrTwoStopBits;
  switch (parity) {
    case 'O':
      lcr |= ps::kLcrParity;
      break;
    case 'E':
      lcr |= ps::kLcrParity | ps::kLcrEvenParity;
      break;
    case '1':  // mark
      lcr |= ps::kLcrParity | ps::kLcrStickParity;
      break;
    case '0':  // space
      lcr |= ps::kLcrParity | ps::kLcrStickParity | ps::kLcrEvenParity;
      break;
    default:
      break;
  }
  return lcr;
}

// Programs the rate and the format, takes the line and modem status and drops a byte left in
// the receiver; kNoUart, with nothing written, when no UART answers at the port's address.
PortErrorCode ProgramChip(PortRecord& p, int32_t rate, uint8_t lineControl) {
  const uint16_t base = p.baseAddress;
  if (PortIn(base + ps::kUartInterruptId) & ps::kIirUnused) return kNoUart;
  p.rxHead = 0;
  p.rxTail = 0;
  p.txHead = 0;
  p.txTail = 0;
  const auto divisor = static_cast<uint16_t>(ps::kUartClockRate / rate);
  PortOut(base + ps::kUartLineControl, ps::kLcrDivisorLatch);
  PortOut(base + ps::kUartInterruptEnable, static_cast<uint8_t>(divisor >> 8));
  PortOut(base + ps::kUartData, static_cast<uint8_t>(divisor & 0xFF));
  PortOut(base + ps::kUartLineControl, lineControl);
  p.lineStatus = PortIn(base + ps::kUartLineStatus);
  p.modemStatus = PortIn(base + ps::kUartModemStatus);
  PortIn(base + ps::kUartData);
  p.xoffReceived = false;
  p.txIdle = true;
  p.rxFlowOn = true;
  return kPortOk;
}

// Puts the port in the group of its vector, or in a free group whose vector it hooks and whose
// line it unmasks; kNoIrqGroup when every group serves another vector. The caller has interrupts
// disabled.
PortErrorCode JoinInterruptGroup(SerialDriver& d, uint16_t port) {
  PortRecord& p = d.ports[port];
  int found = 0, freeGroup = 0;
  for (int g = 1; g <= kPortCount; ++g) {
    if (d.irqGroups[g].portCount > 0 && d.irqGroups[g].vector == p.vector) {
      found = g;
      break;
    }
    if (d.irqGroups[g].portCount == 0 && freeGroup == 0) freeGroup = g;
  }
  if (found) {
    IrqGroup& grp = d.irqGroups[found];
    grp.ports[grp.portCount] = port;
    ++grp.portCount;
    p.irqGroup = static_cast<uint8_t>(found);
    return kPortOk;
  }
  if (!freeGroup) return kNoIrqGroup;
  IrqGroup& grp = d.irqGroups[freeGroup];
  p.irqGroup = static_cast<uint8_t>(freeGroup);
  grp.portCount = 1;
  grp.ports[0] = port;
  grp.vector = p.vector;
  grp.nextIndex = 1;
  grp.savedVector = ps::GetIntVec(grp.vector);
  ps::SetIntVec(grp.vector, kGroupEntry[freeGroup]);
  PortOut(ps::kPicMaskPort, PortIn(ps::kPicMaskPort) & static_cast<uint8_t>(~ps::PicBit(p.irq)));
  return kPortOk;
}

// Takes the port out of its group; the last port out puts the vector back and masks the line.
// The caller has interrupts disabled: the group's handler walks the same list.
void LeaveInterruptGroup(SerialDriver& d, uint16_t port) {
  PortRecord& p = d.ports[port];
  const int g = p.irqGroup;
  p.irqGroup = 0;
  if (g < 1 || g > kPortCount) return;
  IrqGroup& grp = d.irqGroups[g];
  for (int i = 0; i < grp.portCount; ++i) {
    if (grp.ports[i] == port) {
      grp.ports[i] = grp.ports[grp.portCount - 1];
      grp.ports[grp.portCount - 1] = 0;
      --grp.portCount;
      break;
    }
  }
  if (grp.nextIndex > grp.portCount) grp.nextIndex = 1;
  if (grp.portCount == 0) {
    PortOut(ps::kPicMaskPort, PortIn(ps::kPicMaskPort) | ps::PicBit(p.irq));
    ps::SetIntVec(grp.vector, grp.savedVector);
  }
}

}  // namespace

void InitPorts() {
  // Ports still open from an earlier start are closed first, so that no vector is left hooked to
  // a group that the reset forgets.
  CloseAllPorts();
  SerialDriver& d = Driver();
  for (int n = 1; n <= kPortCount; ++n) {
    ResetPort(d.ports[n], n);
    d.irqGroups[n] = IrqGroup{};
  }
  d.portError = kPortOk;
  // Chained before the exit procedures installed earlier, which run after it.
  platform::AddExitProc(&CloseAllPorts);
}

bool OpenPort(uint16_t port, int32_t rate, uint16_t wordLength, uint16_t stopBits, char parity) {
  SerialDriver& d = Driver();
  if (!ValidPort(port)) {
    d.portError = kBadPort;
    return false;
  }
  PortRecord& p = d.ports[port];
  if (p.isOpen) {
    ClosePort(port);
  } else {
    PortOut(p.baseAddress + ps::kUartInterruptEnable, 0);
    PortOut(p.baseAddress + ps::kUartModemControl, 0);
  }
  parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
  PortErrorCode result = CheckSettings(p, rate, wordLength, stopBits, parity);
  if (result == kPortOk) result = AllocateBuffers(p);
  if (result == kPortOk) result = ProgramChip(p, rate, LineControl(wordLength, stopBits, parity));
  if (result == kPortOk) {
    // The port opens in the same disabled section as it joins its group, with its holds worked
    // out before its first interrupt is taken.
    InterruptsOff off;
    result = JoinInterruptGroup(d, port);
    if (result == kPortOk) {
      p.isOpen = true;
      PortOut(p.baseAddress + ps::kUartModemControl, ps::kMcrDtr | ps::kMcrRts | ps::kMcrOut2);
      PortOut(p.baseAddress + ps::kUartInterruptEnable, ps::kIerAll);
      ComputeHolds(p);
      p.txEnabled = !AnyHold(p);
    }
  }
  d.portError = result;
  // A port that did not open keeps no buffer and no interrupt: it must not be left with its
  // interrupts on and no handler.
  if (result != kPortOk) FreeOwnedBuffers(p);
  return result == kPortOk;
}

void ClosePort(uint16_t port) {
  if (!ValidPort(port)) return;
  PortRecord& p = Port(port);
  if (!p.isOpen) return;

  // Drain: give up after a second in which the interrupt side took nothing. Only an interrupt
  // can move txTail, so the wait sleeps until the next one.
  platform::Clock& clock = platform::GetClock();
  uint16_t lastTail = p.txTail;
  int64_t since = clock.MonotonicMs();
  bool gaveUp = false;
  while (p.txHead != p.txTail) {
    if (p.txTail != lastTail) {
      lastTail = p.txTail;
      since = clock.MonotonicMs();
    } else if (clock.MonotonicMs() - since >= kWaitMs) {
      gaveUp = true;
      break;
    }
    ps::WaitForInterrupt(kWaitMs - (clock.MonotonicMs() - since));
  }
  if (gaveUp) {
    p.lineStatus = kLineTimeOut;
    ReportError(port);
  }

  {
    InterruptsOff off;
    PortOut(p.baseAddress + ps::kUartInterruptEnable, 0);
    LeaveInterruptGroup(Driver(), port);
    p.isOpen = false;
  }

  FreeOwnedBuffers(p);
  // The modem control register is left as it is: DTR and RTS stay raised, the caller stays on.
}

bool PutChar(uint16_t port, uint8_t byte) {
  if (!ValidPort(port) || !Port(port).isOpen) return false;
  PortRecord& p = Port(port);
  const uint16_t next = Next(p.txHead, p.txSize);
  platform::Clock& clock = platform::GetClock();
  bool waiting = false;  // the clock is read only when the ring is full
  int64_t start = 0;
  // Only the interrupt side makes room, so the wait sleeps until the next interrupt.
  while (next == p.txTail) {
    if (!waiting) {
      waiting = true;
      start = clock.MonotonicMs();
    }
    const int64_t waited = clock.MonotonicMs() - start;
    if (waited >= kWaitMs) {
      p.lineStatus = kLineTimeOut;
      ReportError(port);
      return false;
    }
    ps::WaitForInterrupt(kWaitMs - waited);
  }
  InterruptsOff off;
  if (p.txEnabled && p.txIdle) {
    PortOut(p.baseAddress + ps::kUartData, byte);
    p.txIdle = false;
  } else {
    p.txBuffer[p.txHead] = byte;
    p.txHead = next;
  }
  return true;
}

bool GetChar(uint16_t port, uint8_t& byte) {
  if (!ValidPort(port) || !Port(port).isOpen) return false;
  PortRecord& p = Port(port);
  bool took = false;
  if (p.rxHead != p.rxTail) {
    const uint16_t tail = p.rxTail;
    byte = p.rxBuffer[tail];
    InterruptsOff off;
    p.rxTail = Next(tail, p.rxSize);
    took = true;
  }
  if (!p.rxFlowOn && (p.rxXonXoff || p.rxRts || p.rxDtr) &&
      Count(p.rxHead, p.rxTail, p.rxSize) < p.rxSize / 2)
    SetReceiveFlow(port, true);
  return took;
}

bool CharAvailable(uint16_t port) {
  if (!ValidPort(port) || !Port(port).isOpen) return false;
  return Port(port).rxHead != Port(port).rxTail;
}

bool TransmitEmpty(uint16_t port) {
  if (!ValidPort(port) || !Port(port).isOpen) return true;
  return Port(port).txHead == Port(port).txTail;
}

void FlushReceive(uint16_t port) {
  if (!ValidPort(port) || !Port(port).isOpen) return;
  PortRecord& p = Port(port);
  {
    InterruptsOff off;
    p.rxHead = 0;
    p.rxTail = 0;
  }
  SetReceiveFlow(port, true);
}

// Throttling sends XOFF and drops the chosen modem lines; releasing sends XON and raises them.
void SetReceiveFlow(uint16_t port, bool on) {
  if (!ValidPort(port)) return;
  PortRecord& p = Port(port);
  if (p.rxFlowOn == on) return;
  if (p.rxXonXoff) {
    InterruptsOff off;
    const uint8_t ctrl = on ? kXon : kXoff;
    if (p.txIdle) {
      PortOut(p.baseAddress + ps::kUartData, ctrl);
      p.txIdle = false;
    } else {
      p.pendingCtrl = ctrl;
    }
  }
  if (p.rxDtr) SetModemLine(port, ModemLine::kDtr, on);
  if (p.rxRts) SetModemLine(port, ModemLine::kRts, on);
  p.rxFlowOn = on;
}

void TransmitResume(uint16_t port) {
  if (!ValidPort(port)) return;
  PortRecord& p = Port(port);
  InterruptsOff off;
  p.txEnabled = true;
  if (p.txHead != p.txTail && p.txIdle) {
    PortOut(p.baseAddress + ps::kUartData, p.txBuffer[p.txTail]);
    p.txTail = Next(p.txTail, p.txSize);
    p.txIdle = false;
  }
}

// The modem control register is read, changed and written back with interrupts disabled, so that
// the interrupt side's flow control cannot be undone in between.
void SetModemLine(uint16_t port, ModemLine line, bool on) {
  if (!ValidPort(port)) return;
  const uint16_t reg = Port(port).baseAddress + ps::kUartModemControl;
  const auto bit = static_cast<uint8_t>(line);
  InterruptsOff off;
  const uint8_t v = PortIn(reg);
  PortOut(reg, on ? (v | bit) : (v & static_cast<uint8_t>(~bit)));
}

bool CarrierDetect(uint16_t port) {
  if (!ValidPort(port)) return false;
  return (PortIn(Wiring(port).base + ps::kUartModemStatus) & ps::kMsrDcd) != 0;
}

void SetReceiveFlowControl(uint16_t port, ReceiveFlowControl flow) {
  if (!ValidPort(port)) return;
  PortRecord& p = Port(port);
  p.rxXonXoff = flow.xonXoff;
  p.rxRts = flow.rts;
  p.rxDtr = flow.dtr;
}

void SetBufferSizes(uint16_t port, uint16_t rxSize, uint16_t txSize) {
  if (!ValidPort(port)) return;
  Port(port).rxSize = rxSize;
  Port(port).txSize = txSize;
}

uint8_t PortError() {
  return Driver().portError;
}

void SetLineEventProc(LineEventProc proc) {
  Driver().lineEventProc = proc;
}

uint16_t ReceiveCount(uint16_t port) {
  if (!ValidPort(port)) return 0;
  const PortRecord& p = Port(port);
  return Count(p.rxHead, p.rxTail, p.rxSize);
}

uint16_t TransmitCount(uint16_t port) {
  if (!ValidPort(port)) return 0;
  const PortRecord& p = Port(port);
  return Count(p.txHead, p.txTail, p.txSize);
}

void SerialInterrupt(int group) {
  ps::EnableInterrupts();
  if (group >= 1 && group <= kPortCount) {
    IrqGroup& grp = Driver().irqGroups[group];
    const int count = grp.portCount;
    if (count > 0) {
      grp.nextIndex = static_cast<uint16_t>(grp.nextIndex + 1);
      if (grp.nextIndex > count) grp.nextIndex = 1;
      const int start = grp.nextIndex;
      for (int k = 0; k < count; ++k) {
        const int pos = (start - 1 + k) % count;  // 0-based position of the port to serve
        ServePort(grp.ports[pos]);
      }
    }
  }
  ps::DisableInterrupts();  // the IRET puts the flag back
  PortOut(ps::kPicCommandPort, ps::kPicEndOfInterrupt);
}

}  // namespace doorkit
