// A small stand-in for a door, started as a real process by the line tests: it opens COM1 as the
// door does, answers each byte from the caller with its upper case, and on "!" hangs up the way
// the door does (escape, the modem's "0", "ATH"). It ends with 0 when the carrier goes, and 3
// when the port does not open. The local screen shows what it did.
#include <string>

#include "doorkit/serialport.h"
#include "platform/console/console.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace {

void Send(const std::string& s) {
  for (char c : s) doorkit::PutChar(1, static_cast<uint8_t>(c));
}

// Waits up to ms for one byte from the caller; 0 when none came.
uint8_t Next(int64_t ms) {
  uint8_t b = 0;
  for (int64_t waited = 0; waited <= ms; waited += 50) {
    if (!doorkit::CarrierDetect(1)) platform::Halt(0);
    if (doorkit::GetChar(1, b)) return b;
    platform::serial::WaitForInterrupt(50);
  }
  return 0;
}

}  // namespace

int main() {
  return platform::RunMain([] {
    doorkit::InitPorts();
    doorkit::SetReceiveFlowControl(1, {.xonXoff = false, .rts = false, .dtr = false});
    doorkit::SetBufferSizes(1, 4096, 2);
    if (!doorkit::OpenPort(1, 38400, 8, 1, 'N')) {
      platform::Con().WriteLn("no port: " + std::to_string(doorkit::PortError()));
      platform::Halt(3);
    }
    platform::Con().WriteLn("port open");
    Send("ready\r\n");
    for (;;) {
      const uint8_t b = Next(1000);
      if (b == 0) continue;
      if (b == '!') {
        Send("\x01\x01\x01");
        const uint8_t answer = Next(2000);
        platform::Con().WriteLn(std::string("modem said ") +
                                static_cast<char>(answer ? answer : '-'));
        Send("ATH\r");
        Next(2000);
        platform::Halt(4);  // still connected after ATH
      }
      const char up = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      Send(std::string(1, up));
    }
  });
}
