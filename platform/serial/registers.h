// The PC serial hardware's vocabulary, shared by the door's driver and the machine that emulates
// the hardware: the COM ports' addresses and interrupt lines, the 8250/16450 UART's registers and
// their bits, and the master 8259 interrupt controller's ports and commands.
#pragma once

#include <array>
#include <cstdint>

namespace platform::serial {

// What an I/O address that nothing answers at reads.
constexpr uint8_t kOpenBus = 0xFF;

// ---- the COM ports ----

constexpr int kComCount = 4;

// Where a COM port's UART answers and which interrupt line it drives; COM1 and COM3 share IRQ 4,
// COM2 and COM4 IRQ 3.
struct ComPortWiring {
  uint16_t base;  // the first of its eight register addresses
  uint8_t irq;
};
// COM1..COM4 in order.
constexpr std::array<ComPortWiring, kComCount> kComWiring = {{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

// ---- the 8250/16450 UART ----

// Register offsets from the base address.
constexpr int kUartData = 0;             // receive buffer / transmit holding; divisor low byte
constexpr int kUartInterruptEnable = 1;  // divisor high byte while the divisor latch is open
constexpr int kUartInterruptId = 2;      // (FIFO control on later chips)
constexpr int kUartLineControl = 3;
constexpr int kUartModemControl = 4;
constexpr int kUartLineStatus = 5;
constexpr int kUartModemStatus = 6;
constexpr int kUartScratch = 7;
constexpr int kUartRegisters = 8;

// The divisor latch counts this rate down: divisor = kUartClockRate / bits per second.
constexpr int32_t kUartClockRate = 115200;

// Interrupt enable.
constexpr uint8_t kIerReceived = 0x01;
constexpr uint8_t kIerTransmitEmpty = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerAll = kIerReceived | kIerTransmitEmpty | kIerLineStatus | kIerModemStatus;

// Interrupt identification, highest priority first.
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirTransmitEmpty = 0x02;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirNone = 0x01;
// Bits an 8250 always reads as 0: set, no UART answers at the address.
constexpr uint8_t kIirUnused = 0xF8;

// Line control.
constexpr uint8_t kLcrWordLength = 0x03;  // word length - 5
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParity = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;  // with kLcrParity: mark, or space with kLcrEvenParity
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDivisorLatch = 0x80;  // registers 0 and 1 are the divisor

// Modem control.
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the interrupt output onto the bus
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kMcrBits = kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2 | kMcrLoop;

// Line status.
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrParityError = 0x04;
constexpr uint8_t kLsrFramingError = 0x08;
constexpr uint8_t kLsrBreak = 0x10;
constexpr uint8_t kLsrHoldingEmpty = 0x20;
constexpr uint8_t kLsrShiftEmpty = 0x40;
constexpr uint8_t kLsrErrors = kLsrOverrun | kLsrParityError | kLsrFramingError | kLsrBreak;

// Modem status: the change bits (cleared on read), then the inputs.
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDeltas = kMsrDeltaCts | kMsrDeltaDsr | kMsrTrailingRi | kMsrDeltaDcd;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;

// ---- the master 8259 interrupt controller ----

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr int kPicLines = 8;
// The processor's vector of IRQ 0; IRQ n comes on kPicVectorBase + n.
constexpr uint8_t kPicVectorBase = 0x08;
// Mask register at power-on: IRQ 3, 4, 5 and 7 masked.
constexpr uint8_t kPicPowerOnMask = 0xB8;
// Commands written to the command port.
constexpr uint8_t kPicEndOfInterrupt = 0x20;   // non-specific: the highest line in service
constexpr uint8_t kPicSpecificEoi = 0x60;      // + the line
constexpr uint8_t kPicSpecificEoiMask = 0xF8;  // what marks a specific end-of-interrupt
constexpr uint8_t kPicReadRequests = 0x0A;     // the command port reads the request register
constexpr uint8_t kPicReadInService = 0x0B;    // ... or the in-service register

constexpr uint8_t PicBit(int irq) {
  return static_cast<uint8_t>(1u << irq);
}
constexpr uint8_t VectorOfIrq(int irq) {
  return static_cast<uint8_t>(kPicVectorBase + irq);
}

}  // namespace platform::serial
