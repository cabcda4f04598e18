#include "doorkit/serialport.h"

#include <cctype>
#include <new>

#include "doorkit/portrecords.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace doorkit {

using platform::serial::PortIn;
using platform::serial::PortOut;

PortRecord ports[kPortCount + 1];
IrqGroup irqGroups[kPortCount + 1];
uint8_t portError = 0;

namespace {

std::atomic<LineEventProc> lineEventProc{nullptr};

constexpr uint16_t kBaseTable[kPortCount + 1] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kIrqTable[kPortCount + 1] = {0, 4, 3, 4, 3};
constexpr uint8_t kVectorTable[kPortCount + 1] = {0, 0x0C, 0x0B, 0x0C, 0x0B};
constexpr int32_t kUartClock = 115200;
constexpr int64_t kWaitMs = 1000;  // a full transmit ring, and draining on close

// UART registers, offsets from the base address.
constexpr uint16_t kData = 0;  // receive buffer / transmit holding / divisor low byte
constexpr uint16_t kIer = 1;   // interrupt enable / divisor high byte
constexpr uint16_t kIir = 2;
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEoi = 0x20;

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
constexpr platform::serial::InterruptHandler kGroupEntry[kPortCount + 1] = {
    nullptr, &SerialInterrupt1, &SerialInterrupt2, &SerialInterrupt3, &SerialInterrupt4};

bool ValidPort(uint16_t port) {
  return port >= 1 && port <= kPortCount;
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
  p.irq = kIrqTable[n];
  p.vector = kVectorTable[n];
  p.baseAddress = kBaseTable[n];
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
  if (ports[port].onError) ports[port].onError(port);
}

void LineEvent() {
  if (const LineEventProc proc = lineEventProc.load()) proc();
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
  p.ctsHold = p.txCts && !(ms & 0x10);
  p.dsrHold = p.txDsr && !(ms & 0x20);
  p.dcdHold = p.txDcd && !(ms & 0x80);
}

bool AnyHold(const PortRecord& p) {
  return p.ctsHold || p.dsrHold || p.dcdHold;
}

void CloseAllPorts() {
  for (uint16_t port = 1; port <= kPortCount; ++port) ClosePort(port);
}

// Serves one port until its UART has nothing pending.
void ServePort(uint16_t port) {
  PortRecord& p = ports[port];
  const uint16_t base = p.baseAddress;
  for (;;) {
    const uint8_t id = PortIn(base + kIir);
    if (id == 0x06) {
      uint8_t ls = PortIn(base + kLsr);
      if (ls & 0x10) {
        ls &= static_cast<uint8_t>(~0x08);  // a break is not also a framing error
        PortIn(base + kData);               // its zero byte is dropped
      }
      p.lineStatus = ls;
      ReportError(port);
    } else if (id == 0x04) {
      const uint8_t byte = PortIn(base + kData);
      const bool flowCtrl = byte == kXon || byte == kXoff;
      if (p.keepXonXoff || !flowCtrl) {
        const uint16_t next = Next(p.rxHead, p.rxSize);
        if (next == p.rxTail) {
          p.lineStatus = 2;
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
    } else if (id == 0x02) {
      if (p.pendingCtrl != 0) {
        PortOut(base + kData, p.pendingCtrl);
        p.pendingCtrl = 0;
      } else if (p.txHead != p.txTail && p.txEnabled) {
        PortOut(base + kData, p.txBuffer[p.txTail]);
        p.txTail = Next(p.txTail, p.txSize);
      } else {
        p.txIdle = true;
      }
    } else if (id == 0x00) {
      p.modemStatus = PortIn(base + kMsr);
      ComputeHolds(p);
      if (AnyHold(p) || p.xoffReceived) {
        p.txEnabled = false;
      } else if (!p.txEnabled) {
        TransmitResume(port);
      }
      if (p.onModemStatus) p.onModemStatus(port);
      LineEvent();
    } else {
      return;
    }
  }
}

}  // namespace

void InitPorts() {
  // Ports still open from an earlier start are closed first, so that no vector is left hooked to
  // a group that the reset forgets.
  CloseAllPorts();
  for (int n = 1; n <= kPortCount; ++n) {
    ResetPort(ports[n], n);
    irqGroups[n] = IrqGroup{};
  }
  portError = kPortOk;
  // Chained before the exit procedures installed earlier, which run after it.
  platform::AddExitProc(&CloseAllPorts);
}

bool OpenPort(uint16_t port, int32_t rate, uint16_t wordLength, uint16_t stopBits, char parity) {
  if (!ValidPort(port)) {
    portError = kBadPort;
    return false;
  }
  PortRecord& p = ports[port];
  const uint16_t base = p.baseAddress;
  if (p.isOpen) {
    ClosePort(port);
  } else {
    PortOut(base + kIer, 0);
    PortOut(base + kMcr, 0);
  }
  portError = kPortOk;
  parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));

  if (rate < 50 || rate > kUartClock) {
    portError = kBadRate;
  } else if (wordLength < 5 || wordLength > 8) {
    portError = kBadWordLength;
  } else if (stopBits < 1 || stopBits > 2) {
    portError = kBadStopBits;
  } else if (parity != 'N' && parity != 'O' && parity != 'E' && parity != '1' && parity != '0') {
    portError = kBadParity;
  } else if (p.rxSize < 2 || p.rxSize > 32767 || p.txSize < 2 || p.txSize > 32767) {
    portError = kBadBufferSize;
  } else {
    // The buffers are allocated here; a caller's own buffer is left alone.
    p.rxOwned = p.txOwned = false;
    if (!p.rxBuffer) {
      p.rxBuffer = new (std::nothrow) uint8_t[p.rxSize];
      if (p.rxBuffer) p.rxOwned = true;
    }
    if (p.rxBuffer && !p.txBuffer) {
      p.txBuffer = new (std::nothrow) uint8_t[p.txSize];
      if (p.txBuffer) p.txOwned = true;
    }
    if (!p.rxBuffer || !p.txBuffer) portError = kNoMemory;
  }
  if (portError == kPortOk) {
    const uint8_t id = PortIn(base + kIir);
    if (id & 0xF8) portError = kNoUart;
  }
  if (portError != kPortOk) {
    FreeOwnedBuffers(p);
    return false;
  }

  p.rxHead = 0;
  p.rxTail = 0;
  p.txHead = 0;
  p.txTail = 0;

  const uint16_t divisor = static_cast<uint16_t>(kUartClock / rate);
  PortOut(base + kLcr, 0x80);
  PortOut(base + kIer, static_cast<uint8_t>(divisor >> 8));
  PortOut(base + kData, static_cast<uint8_t>(divisor & 0xFF));

  uint8_t lcr = static_cast<uint8_t>(wordLength - 5);
  if (stopBits == 2) lcr |= 0x04;
  switch (parity) {
    case 'O':
      lcr |= 0x08;
      break;
    case 'E':
      lcr |= 0x18;
      break;
    case '1':
      lcr |= 0x28;
      break;
    case '0':
      lcr |= 0x38;
      break;
    default:
      break;
  }
  PortOut(base + kLcr, lcr);

  p.lineStatus = PortIn(base + kLsr);
  p.modemStatus = PortIn(base + kMsr);
  PortIn(base + kData);

  p.xoffReceived = false;
  p.txIdle = true;
  p.rxFlowOn = true;

  // Join the group of this vector, or take a free one and hook the vector; then the port opens
  // in the same disabled section, with its holds worked out before its first interrupt is taken.
  {
    InterruptsOff off;
    int found = 0, freeGroup = 0;
    for (int g = 1; g <= kPortCount; ++g) {
      if (irqGroups[g].portCount > 0 && irqGroups[g].vector == p.vector) {
        found = g;
        break;
      }
      if (irqGroups[g].portCount == 0 && freeGroup == 0) freeGroup = g;
    }
    if (found) {
      IrqGroup& grp = irqGroups[found];
      grp.ports[grp.portCount] = port;
      ++grp.portCount;
      p.irqGroup = static_cast<uint8_t>(found);
    } else if (freeGroup) {
      IrqGroup& grp = irqGroups[freeGroup];
      p.irqGroup = static_cast<uint8_t>(freeGroup);
      grp.portCount = 1;
      grp.ports[0] = port;
      grp.vector = p.vector;
      grp.nextIndex = 1;
      grp.savedVector = platform::serial::GetIntVec(grp.vector);
      platform::serial::SetIntVec(grp.vector, kGroupEntry[freeGroup]);
      PortOut(kPicMask, PortIn(kPicMask) & static_cast<uint8_t>(~(1u << p.irq)));
    } else {
      // No group to serve the port: it must not be left with its interrupts on and no handler.
      portError = kNoIrqGroup;
    }
    if (portError == kPortOk) {
      p.isOpen = true;
      PortOut(base + kMcr, 0x0B);
      PortOut(base + kIer, 0x0F);
      ComputeHolds(p);
      p.txEnabled = !AnyHold(p);
    }
  }
  if (portError != kPortOk) {
    FreeOwnedBuffers(p);
    return false;
  }

  return p.isOpen && portError == kPortOk;
}

void ClosePort(uint16_t port) {
  if (!ValidPort(port)) return;
  PortRecord& p = ports[port];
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
    platform::serial::WaitForInterrupt(kWaitMs - (clock.MonotonicMs() - since));
  }
  if (gaveUp) {
    p.lineStatus = 0x80;
    ReportError(port);
  }

  const uint16_t base = p.baseAddress;
  // The group changes with interrupts disabled: its handler walks the same list.
  {
    InterruptsOff off;
    PortOut(base + kIer, 0);
    const int g = p.irqGroup;
    if (g >= 1 && g <= kPortCount) {
      IrqGroup& grp = irqGroups[g];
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
        PortOut(kPicMask, PortIn(kPicMask) | static_cast<uint8_t>(1u << p.irq));
        platform::serial::SetIntVec(grp.vector, grp.savedVector);
      }
    }
    p.irqGroup = 0;
    p.isOpen = false;
  }

  FreeOwnedBuffers(p);
  // The modem control register is left as it is: DTR and RTS stay raised, the caller stays on.
}

bool PutChar(uint16_t port, uint8_t byte) {
  if (!ValidPort(port) || !ports[port].isOpen) return false;
  PortRecord& p = ports[port];
  const uint16_t next = Next(p.txHead, p.txSize);
  platform::Clock& clock = platform::GetClock();
  const int64_t start = clock.MonotonicMs();
  // Only the interrupt side makes room, so the wait sleeps until the next interrupt.
  while (next == p.txTail) {
    const int64_t waited = clock.MonotonicMs() - start;
    if (waited >= kWaitMs) {
      p.lineStatus = 0x80;
      ReportError(port);
      return false;
    }
    platform::serial::WaitForInterrupt(kWaitMs - waited);
  }
  InterruptsOff off;
  if (p.txEnabled && p.txIdle) {
    PortOut(p.baseAddress + kData, byte);
    p.txIdle = false;
  } else {
    p.txBuffer[p.txHead] = byte;
    p.txHead = next;
  }
  return true;
}

bool GetChar(uint16_t port, uint8_t& byte) {
  if (!ValidPort(port) || !ports[port].isOpen) return false;
  PortRecord& p = ports[port];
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
  if (!ValidPort(port) || !ports[port].isOpen) return false;
  return ports[port].rxHead != ports[port].rxTail;
}

bool TransmitEmpty(uint16_t port) {
  if (!ValidPort(port) || !ports[port].isOpen) return true;
  return ports[port].txHead == ports[port].txTail;
}

void FlushReceive(uint16_t port) {
  if (!ValidPort(port) || !ports[port].isOpen) return;
  PortRecord& p = ports[port];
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
  PortRecord& p = ports[port];
  if (p.rxFlowOn == on) return;
  if (p.rxXonXoff) {
    InterruptsOff off;
    const uint8_t ctrl = on ? kXon : kXoff;
    if (p.txIdle) {
      PortOut(p.baseAddress + kData, ctrl);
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
  PortRecord& p = ports[port];
  InterruptsOff off;
  p.txEnabled = true;
  if (p.txHead != p.txTail && p.txIdle) {
    PortOut(p.baseAddress + kData, p.txBuffer[p.txTail]);
    p.txTail = Next(p.txTail, p.txSize);
    p.txIdle = false;
  }
}

// The modem control register is read, changed and written back with interrupts disabled, so that
// the interrupt side's flow control cannot be undone in between.
void SetModemLine(uint16_t port, ModemLine line, bool on) {
  if (!ValidPort(port)) return;
  const uint16_t reg = ports[port].baseAddress + kMcr;
  const auto bit = static_cast<uint8_t>(line);
  InterruptsOff off;
  const uint8_t v = PortIn(reg);
  PortOut(reg, on ? (v | bit) : (v & static_cast<uint8_t>(~bit)));
}

bool CarrierDetect(uint16_t port) {
  if (!ValidPort(port)) return false;
  return (PortIn(kBaseTable[port] + kMsr) & 0x80) != 0;
}

void SetReceiveFlowControl(uint16_t port, ReceiveFlowControl flow) {
  if (!ValidPort(port)) return;
  ports[port].rxXonXoff = flow.xonXoff;
  ports[port].rxRts = flow.rts;
  ports[port].rxDtr = flow.dtr;
}

void SetBufferSizes(uint16_t port, uint16_t rxSize, uint16_t txSize) {
  if (!ValidPort(port)) return;
  ports[port].rxSize = rxSize;
  ports[port].txSize = txSize;
}

uint8_t PortError() {
  return portError;
}

void SetLineEventProc(LineEventProc proc) {
  lineEventProc = proc;
}

uint16_t ReceiveCount(uint16_t port) {
  if (!ValidPort(port)) return 0;
  const PortRecord& p = ports[port];
  return Count(p.rxHead, p.rxTail, p.rxSize);
}

uint16_t TransmitCount(uint16_t port) {
  if (!ValidPort(port)) return 0;
  const PortRecord& p = ports[port];
  return Count(p.txHead, p.txTail, p.txSize);
}

void SerialInterrupt(int group) {
  platform::serial::EnableInterrupts();
  if (group >= 1 && group <= kPortCount) {
    IrqGroup& grp = irqGroups[group];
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
  platform::serial::DisableInterrupts();  // the IRET puts the flag back
  PortOut(kPicCommand, kEoi);
}

}  // namespace doorkit
