// Interrupt-driven driver for the PC serial ports COM1..COM4 (8250/16450 UARTs): receive and
// transmit rings, XON/XOFF and modem-line flow control, several ports on one interrupt line.
//
// The program side and the interrupt side share a PortRecord. The interrupt side alone advances
// rxHead and txTail, the program side alone rxTail and txHead; the program changes an index,
// txIdle or pendingCtrl, or writes the transmit register, only with interrupts disabled.
#pragma once

#include <atomic>
#include <cstdint>

namespace doorkit {

constexpr int kPortCount = 4;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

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
  std::atomic<uint8_t> lineStatus{0};  // last line status, or 2 receive overflow, 0x80 time-out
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

// Program-wide driver state; index 1..4 (element 0 unused).
extern PortRecord ports[kPortCount + 1];
extern IrqGroup irqGroups[kPortCount + 1];
extern uint8_t portError;
// The door's serial port, 1..4 (set by the door's start-up); CarrierDetect() watches it.
extern uint8_t commPort;

// Result codes of OpenPort.
enum PortErrorCode : uint8_t {
  kPortOk = 0,
  kBadPort = 1,
  kBadRate = 2,
  kBadWordLength = 3,
  kBadStopBits = 4,
  kBadParity = 5,
  kBadBufferSize = 6,
  kNoMemory = 7,
  kNoUart = 8,
  kNoIrqGroup = 9,
};

void InitPorts();
bool OpenPort(uint16_t port, int32_t rate, uint16_t wordLength, uint16_t stopBits, char parity);
void ClosePort(uint16_t port);
bool PutChar(uint16_t port, uint8_t byte);
bool GetChar(uint16_t port, uint8_t& byte);
void FlushReceive(uint16_t port);
void ReceiveFlowOff(uint16_t port);
void ReceiveFlowOn(uint16_t port);
void TransmitResume(uint16_t port);
void SetDtr(uint16_t port, bool on);
void SetRts(uint16_t port, bool on);
bool CarrierDetect();
bool CarrierDetect(uint16_t port);

// The interrupt service for group g (1..4).
void SerialInterrupt(int group);

// Bytes waiting in a port's receive and transmit rings.
uint16_t ReceiveCount(uint16_t port);
uint16_t TransmitCount(uint16_t port);

}  // namespace doorkit
