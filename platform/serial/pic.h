// The master 8259 interrupt controller at 0x20/0x21: mask register, in-service register,
// end-of-interrupt, and which IRQ line it raises to the processor. The request lines are the
// UARTs' interrupt outputs, sampled as levels whenever the controller is asked.
#pragma once

#include <cstdint>

#include "platform/serial/registers.h"

namespace platform::serial {

class InterruptController {
 public:
  // Mask kPicPowerOnMask, nothing in service, the command port reads the request register.
  void PowerOn();

  // IN and OUT at kPicCommandPort or kPicMaskPort; requests has a bit for each IRQ line raised
  // now.
  uint8_t Read(uint16_t port, uint8_t requests) const;
  void Write(uint16_t port, uint8_t value);

  // The IRQ the controller raises now, or -1: the highest priority (lowest number) unmasked
  // request, none while a line of higher or equal priority is in service.
  int Deliverable(uint8_t requests) const;
  // The processor took the interrupt of irq: it is in service until its end-of-interrupt.
  void Acknowledge(int irq) { isr_ |= static_cast<uint8_t>(1u << irq); }
  bool AnyInService() const { return isr_ != 0; }
  // Non-specific end-of-interrupt: the highest-priority line in service is done.
  void EndOfInterrupt();
  // What the BIOS does for an interrupt nobody claimed: masks the line in service, then ends it.
  void MaskInService();

 private:
  uint8_t imr_ = kPicPowerOnMask, isr_ = 0;
  bool readIsr_ = false;
};

}  // namespace platform::serial
