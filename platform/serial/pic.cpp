/*
 * Decides which interrupt request may reach the processor, from the mask and the in-service bits.
 * Requests are passed in on each call and not stored, so a line held back by the mask or by
 * priority is delivered later only if it is still raised then. An in-service bit blocks its own
 * and lower priorities until an end-of-interrupt clears it.
 */
#include "platform/serial/pic.h"

namespace platform::serial {

namespace {

// The line of highest priority (lowest number) set in bits, or -1.
int FirstLine(uint8_t bits) {
  for (int n = 0; n < kPicLines; ++n)
    if (bits & PicBit(n)) return n;
  return -1;
}

}  // namespace

void InterruptController::PowerOn() {
  *this = InterruptController{};
}

uint8_t InterruptController::Read(uint16_t port, uint8_t requests) const {
  if (port == kPicCommandPort) return readIsr_ ? isr_ : requests;
  return imr_;
}

void InterruptController::Write(uint16_t port, uint8_t value) {
  if (port == kPicMaskPort) {
    imr_ = value;
    return;
  }
  if (value == kPicEndOfInterrupt) {
    EndOfInterrupt();
  } else if ((value & kPicSpecificEoiMask) == kPicSpecificEoi) {
    // 0x64 masked with 0xF8 gives 0x60, and the low three bits name IRQ 4.
    isr_ &= static_cast<uint8_t>(~PicBit(value & ~kPicSpecificEoiMask));
  } else if (value == kPicReadRequests) {
    readIsr_ = false;
  } else if (value == kPicReadInService) {
    readIsr_ = true;
  }
}

int InterruptController::Deliverable(uint8_t requests) const {
  for (int n = 0; n < kPicLines; ++n) {
    // Tested before the request: with IRQ 4 in service, IRQ 3 still gets through but IRQ 4 to 7 do
    // not.
    if (isr_ & PicBit(n)) return -1;
    if ((requests & PicBit(n)) && !(imr_ & PicBit(n))) return n;
  }
  return -1;
}

void InterruptController::EndOfInterrupt() {
  const int n = FirstLine(isr_);
  if (n >= 0) isr_ &= static_cast<uint8_t>(~PicBit(n));
}

void InterruptController::MaskInService() {
  const int n = FirstLine(isr_);
  // Without the mask, a request still raised would be delivered again straight after the
  // end-of-interrupt.
  if (n >= 0) imr_ |= PicBit(n);
  EndOfInterrupt();
}

}  // namespace platform::serial
