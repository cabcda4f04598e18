/*
 * Keeps the mask and in-service bits as registers, while the raised requests are passed in on each
 * call. Acknowledge puts a line in service, and Deliverable then holds back that line and higher
 * numbers until an end-of-interrupt.
 */
#include "platform/serial/pic.h"

namespace platform::serial {

void InterruptController::PowerOn() {
  *this = InterruptController{};
}

uint8_t InterruptController::Read(uint16_t port, uint8_t requests) const {
  if (port == kCommandPort) return readIsr_ ? isr_ : requests;
  return imr_;
}

void InterruptController::Write(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {
    EndOfInterrupt();
  } else if ((value & 0xF8) == 0x60) {
    // Specific end-of-interrupt: 0x64 ends IRQ 4 whatever else is in service.
    isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
  } else if (value == 0x0A) {
    readIsr_ = false;
  } else if (value == 0x0B) {
    readIsr_ = true;
  }
}

int InterruptController::Deliverable(uint8_t requests) const {
  for (int n = 0; n < 8; ++n) {
    // With IRQ 4 in service, a request on 3 was already returned before this stops the search.
    if (isr_ & (1u << n)) return -1;
    if ((requests & (1u << n)) && !(imr_ & (1u << n))) return n;
  }
  return -1;
}

void InterruptController::EndOfInterrupt() {
  for (int n = 0; n < 8; ++n) {
    if (isr_ & (1u << n)) {
      isr_ &= static_cast<uint8_t>(~(1u << n));
      return;
    }
  }
}

void InterruptController::MaskInService() {
  for (int n = 0; n < 8; ++n) {
    if (isr_ & (1u << n)) {
      imr_ |= static_cast<uint8_t>(1u << n);
      break;
    }
  }
  // Must come last: the in-service bit tells which line to mask.
  EndOfInterrupt();
}

}  // namespace platform::serial
