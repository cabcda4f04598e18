// The serial driver's own tables: the port records and interrupt groups that the program side and
// the interrupt side share. Only the driver and its tests look at them.
//
// The interrupt side alone advances rxHead and txTail, the program side alone rxTail and txHead;
// the program changes an index, txIdle or pendingCtrl, or writes the transmit register, only with
// interrupts disabled (InterruptsOff).
#pragma once

#include <atomic>
#include <cstdint>

#include "doorkit/serialport.h"
#include "platform/serial/machine.h"
#include "platform/serial/registers.h"

namespace doorkit {

// A ring index shared with the interrupt side: a plain 16-bit value whose loads and stores the
// other side sees whole and in order.
class RingIndex {
 public:
  RingIndex(uint16_t v = 0) : v_(v) {}
  RingIndex(const RingIndex& o) : v_(o.v_.load()) {}
  RingIndex& operator=(uint16_t v) {
    v_.store(v);
    return *this;
  }
  RingIndex& operator=(const RingIndex& o) {
    v_.store(o.v_.load());
    return *this;
  }
  operator uint16_t() const { return v_.load(); }

 private:
  std::atomic<uint16_t> v_;
};

using PortProc = void (*)(uint16_t port);

struct PortRecord {
  bool isOpen = false;
  uint8_t irqGroup = 0;
  uint8_t irq = 0;
  uint8_t vector = 0;
  uint16_t baseAddress = 0;
  std::atomic<uint8_t> lineStatus{0};  // last line status, or kRingOverflow, kLineTimeOut
  std::atomic<uint8_t> modemStatus{0};
  uint16_t reserved = 0;
  bool txXonXoff = false;
  bool txCts = false;
  bool txDsr = false;
  bool txDcd = false;
  bool rxXonXoff = false;
  bool rxRts = true;
  bool rxDtr = false;
  bool keepXonXoff = true;
  bool txEnabled = true;
  std::atomic<bool> rxFlowOn{true};
  bool xoffReceived = false;
  bool ctsHold = false, dsrHold = false, dcdHold = false;
  bool txIdle = true;
  uint8_t pendingCtrl = 0;
  PortProc onError = nullptr;
  PortProc onModemStatus = nullptr;
  uint8_t* rxBuffer = nullptr;
  uint16_t rxSize = 4096;
  RingIndex rxHead, rxTail;
  uint8_t* txBuffer = nullptr;
  uint16_t txSize = 4096;
  RingIndex txHead, txTail;
  bool rxOwned = true, txOwned = true;
};

struct IrqGroup {
  uint8_t portCount = 0;
  uint8_t vector = 0;
  void (*savedVector)() = nullptr;
  uint16_t nextIndex = 1;
  uint16_t ports[kPortCount] = {0, 0, 0, 0};  // positions 1..portCount are ports[0..]
};

// What the driver puts in a port's lineStatus beside the UART's own line status bits.
constexpr uint8_t kRingOverflow = platform::serial::kLsrOverrun;  // the receive ring was full
constexpr uint8_t kLineTimeOut = 0x80;  // the transmit ring did not drain in time

// The driver's tables: the four ports and their interrupt groups, index 1..4 (element 0 unused),
// and the result of the last OpenPort.
struct SerialDriver {
  PortRecord ports[kPortCount + 1];
  IrqGroup irqGroups[kPortCount + 1];
  uint8_t portError = kPortOk;
  std::atomic<LineEventProc> lineEventProc{nullptr};
};

// The driver of the process's serial ports, as the PC has one set of them; the interrupt entry
// points reach it here. InitPorts resets it.
SerialDriver& Driver();

// The interrupt service for group g (1..4).
void SerialInterrupt(int group);

// Bytes waiting in a port's receive and transmit rings.
uint16_t ReceiveCount(uint16_t port);
uint16_t TransmitCount(uint16_t port);

// A section with processor interrupts disabled, for the life of the object. Interrupts that came
// in meanwhile are taken when it ends.
class InterruptsOff {
 public:
  InterruptsOff() { platform::serial::DisableInterrupts(); }
  // A handler taken at the end may halt the program, as on the PC.
  ~InterruptsOff() noexcept(false) { platform::serial::EnableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

}  // namespace doorkit
