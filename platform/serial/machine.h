// The PC serial hardware as the door's driver sees it: an I/O port space with four 8250/16450
// UARTs at the usual COM addresses, the master 8259 interrupt controller at 0x20/0x21, the
// processor's interrupt vectors and its interrupt flag.
//
// The machine runs beside the program. A hardware thread moves bytes between each UART and the
// line device behind it (host serial device, pty or an in-memory peer) and takes interrupts while
// the program is not in a section with interrupts disabled; a program thread that enables
// interrupts again, or waits in WaitForInterrupt, takes the pending ones itself. One processor
// lock stands for the single CPU: it is held from DisableInterrupts to EnableInterrupts and for
// the whole of an interrupt handler, so a handler never runs inside a disabled section and the
// program's disabled sections never run inside a handler. See docs/serial.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::serial {

class LineDevice;

// ---- the processor and the bus ----

// IN and OUT instructions on the I/O port space. Unused addresses read 0xFF.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// CLI and STI. Disabled sections nest in the sense that DisableInterrupts inside a disabled
// section is harmless; one EnableInterrupts ends the section and takes pending interrupts.
void DisableInterrupts();
void EnableInterrupts();

// An interrupt service routine. It runs with interrupts disabled; returning from it is the IRET,
// which puts the interrupt flag back as it was.
using InterruptHandler = void (*)();

// The operating system's get/set interrupt vector services.
InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);

// The handler the machine starts with on the hardware vectors 0x08..0x0F: as the BIOS does for an
// interrupt nobody claimed, it masks that line at the controller and sends end-of-interrupt.
void UnclaimedInterrupt();

// HLT with a time limit: returns when an interrupt has been taken since the calling thread last
// waited, or after ms milliseconds. Pending interrupts are taken first. Blocks in the OS; with a
// test clock installed it only takes what is pending and advances the clock by ms.
void WaitForInterrupt(int64_t ms);

// The program is about to wait for input (a key from either side): what the transmitters have
// finished goes out now, and until the program next addresses a port, what they finish goes out
// at once instead of waiting to be sent with more, so a typed key's echo reaches the caller
// without delay.
void ProgramWaitsForInput();

// ---- the machine's own controls (not part of the PC) ----

// COM port number (1..4) of each UART address, 0 for none.
int ComOfAddress(uint16_t base);
uint16_t ComBase(int com);
int ComIrq(int com);

// Power-on state: every UART reset and its line device let go, the interrupt controller mask 0xB8
// (IRQ 3, 4, 5 and 7 masked), no interrupt in service, the vectors back to their start values,
// the interrupt flag set. Line settings given by SetLineSetting or AttachLine are kept.
void ResetMachine();

// The line device setting of a COM port, as in TWCOM1..TWCOM4 (see docs/serial.md): a device
// path, "none", or "pty:LINK" for a new pseudo-terminal whose other side is linked at LINK.
// An empty setting means "take TWCOMn from the environment, or the host's n-th serial device".
// The device is opened when the UART is first addressed after a reset or a change of setting.
void SetLineSetting(int com, const std::string& setting);
std::string LineSetting(int com);

// Puts a line device of the caller's (tests: an in-memory peer) behind a UART, in place of the
// setting, until ResetMachine(true) or another AttachLine. nullptr puts the setting back.
void AttachLine(int com, std::shared_ptr<LineDevice> device);

// Forgets every AttachLine and SetLineSetting as well, then resets.
void ResetMachine(bool forgetLines);

// What the UART at a COM port has been told, for tests and the status of the machine.
struct UartView {
  bool present = false;
  uint16_t divisor = 0;
  uint8_t lineControl = 0, modemControl = 0, interruptEnable = 0;
};
UartView ViewUart(int com);

// Takes pending interrupts on the calling thread when the processor is free. Line devices call it
// after feeding a UART from a thread of their own.
void ServiceInterrupts();

}  // namespace platform::serial
