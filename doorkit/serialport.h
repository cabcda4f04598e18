// Interrupt-driven driver for the PC serial ports COM1..COM4 (8250/16450 UARTs): receive and
// transmit rings, XON/XOFF and modem-line flow control, several ports on one interrupt line.
//
// This is what a program (the door) calls. The port records that the driver shares with its
// interrupt side are the driver's own (doorkit/portrecords.h); a program changes a port's
// settings only through the calls below, between InitPorts and OpenPort.
#pragma once

#include <cstdint>

#include "platform/serial/registers.h"

namespace doorkit {

constexpr int kPortCount = 4;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// Result codes of OpenPort (PortError()).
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

// How a port throttles the remote when its receive ring fills: by sending XOFF/XON, by dropping
// and raising RTS, by dropping and raising DTR. The defaults are those of InitPorts.
struct ReceiveFlowControl {
  bool xonXoff = false;
  bool rts = true;
  bool dtr = false;
};

// Modem control register bits a program may switch.
enum class ModemLine : uint8_t {
  kDtr = platform::serial::kMcrDtr,
  kRts = platform::serial::kMcrRts
};

// Resets all four ports and their interrupt groups to the defaults (ports still open are closed
// first) and installs the driver's exit procedure, which closes every port at the end of the run
// without dropping DTR.
void InitPorts();

// Settings of a port made after InitPorts and before OpenPort.
void SetReceiveFlowControl(uint16_t port, ReceiveFlowControl flow);
// Ring sizes in bytes (a ring of n holds n - 1); OpenPort refuses sizes outside 2..32767.
void SetBufferSizes(uint16_t port, uint16_t rxSize, uint16_t txSize);

// Opens a port: rate 50..115200 bits per second, word length 5..8, stop bits 1..2, parity N, O,
// E, 1 (mark) or 0 (space) in either case. False with PortError() set when it cannot.
bool OpenPort(uint16_t port, int32_t rate, uint16_t wordLength, uint16_t stopBits, char parity);
uint8_t PortError();
// Drains the transmit ring (giving up after a second without progress) and closes the port;
// DTR and RTS stay as they are, so the modem keeps the line.
void ClosePort(uint16_t port);

// Queues or sends a byte; waits up to a second for room in a full ring. False when it could not.
bool PutChar(uint16_t port, uint8_t byte);
// Takes the next received byte; false when none waits.
bool GetChar(uint16_t port, uint8_t& byte);
// True when a received byte waits.
bool CharAvailable(uint16_t port);
// True when the transmit ring holds nothing (the last byte may still be on its way out).
bool TransmitEmpty(uint16_t port);
// Drops every received byte and lets the remote send again.
void FlushReceive(uint16_t port);
// Throttles the remote (off) or lets it send again (on) with the port's receive flow control.
void SetReceiveFlow(uint16_t port, bool on);
// Sends again after a hold (XOFF, or a modem line that was low).
void TransmitResume(uint16_t port);
void SetModemLine(uint16_t port, ModemLine line, bool on);
// True when the carrier-detect input of the port is high.
bool CarrierDetect(uint16_t port);

// Called from the interrupt side (possibly another thread) after a byte was received or a modem
// line changed, so that a program asleep in a key wait can look at the line at once. It must
// only wake the program, never end it. nullptr for none.
using LineEventProc = void (*)();
void SetLineEventProc(LineEventProc proc);

}  // namespace doorkit
