// The port driver against the emulated machine with in-memory peers on the line side.
#include "doorkit/serialport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doorkit/portrecords.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/machine.h"

namespace doorkit {
namespace {

using platform::serial::MemoryPeer;

// Drives the port driver through its public calls on one side and through in-memory peers on the
// other, with the emulated UARTs and interrupt controller between them. A test usually sets fields
// of the port record, opens the port, lets the peer send, stall or change modem inputs, and then
// compares the bytes, the record and the UART registers. Record fields are set before OpenPort.
// Time comes from a test clock, so timeouts can be checked to the exact millisecond. The callbacks
// append to globals, which SetUp empties for each test.
std::vector<uint16_t> g_errors;
std::vector<uint16_t> g_modemCalls;
// Installed as a port's onError. It logs the port number, so the vector shows both how many errors
// were reported and in which order the ports were served.
void RecordError(uint16_t port) {
  g_errors.push_back(port);
}
void RecordModem(uint16_t port) {
  g_modemCalls.push_back(port);
}

class SerialPortTest : public ::testing::Test {
 protected:
  // All four lines are set to "none" before the peers are attached, so COM2 keeps that setting and
  // can serve as the port without a UART. InitPorts comes after the machine is reset, and gives
  // the test fresh port records.
  void SetUp() override {
    platform::SetClock(&clock_);
    platform::serial::ResetMachine(true);
    for (int com = 1; com <= 4; ++com) platform::serial::SetLineSetting(com, "none");
    for (int com = 1; com <= 4; ++com) {
      peers_[com] = std::make_shared<MemoryPeer>();
      if (com != 2) platform::serial::AttachLine(com, peers_[com]);  // COM2 has no UART
    }
    InitPorts();
    g_errors.clear();
    g_modemCalls.clear();
  }
  // The order matters: open ports are closed while the machine and the test clock still exist, and
  // the clock is taken out last, before clock_ is destroyed with the fixture.
  void TearDown() override {
    InitPorts();  // closes what a test left open
    platform::serial::ResetMachine(true);
    platform::SetClock(nullptr);
  }

  MemoryPeer& Peer(int com) { return *peers_[com]; }

  // Reads until GetChar finds the ring empty. Taking bytes out can also lift receive flow control,
  // so a call may cause an XON or raise a modem line.
  std::string Drain(uint16_t port) {
    std::string s;
    uint8_t b = 0;
    while (GetChar(port, b)) s.push_back(static_cast<char>(b));
    return s;
  }

  platform::TestClock clock_;
  // Indexed by COM number, so entry 0 stays empty.
  std::shared_ptr<MemoryPeer> peers_[5];
};

// The checks run in the order port, rate, word length, stop bits, parity, buffer sizes, UART. Rows
// with several faults pin this down: word length 9 with 0 stop bits gives kBadWordLength. The rows
// just outside the limits are rates 49 and 115201 and buffer sizes 1 and 32768.
TEST_F(SerialPortTest, OpenPortRefusesBadArgumentsInOrder) {
  struct Case {
    uint16_t port;
    int32_t rate;
    uint16_t word, stop;
    char parity;
    uint16_t rxSize, txSize;
    uint8_t code;
  };
  const Case cases[] = {
      {0, 2400, 8, 1, 'N', 4096, 4096, kBadPort},
      {5, 2400, 8, 1, 'N', 4096, 4096, kBadPort},
      {1, 49, 8, 1, 'N', 4096, 4096, kBadRate},
      {1, 115201, 8, 1, 'N', 4096, 4096, kBadRate},
      {1, 49, 9, 3, 'X', 1, 1, kBadRate},  // the first failing check wins
      {1, 2400, 4, 1, 'N', 4096, 4096, kBadWordLength},
      {1, 2400, 9, 0, 'N', 4096, 4096, kBadWordLength},
      {1, 2400, 8, 0, 'N', 4096, 4096, kBadStopBits},
      {1, 2400, 8, 3, 'X', 4096, 4096, kBadStopBits},
      {1, 2400, 8, 1, 'M', 4096, 4096, kBadParity},
      {1, 2400, 8, 1, 'S', 1, 4096, kBadParity},
      {1, 2400, 8, 1, 'N', 1, 4096, kBadBufferSize},
      {1, 2400, 8, 1, 'N', 32768, 4096, kBadBufferSize},
      {1, 2400, 8, 1, 'N', 4096, 1, kBadBufferSize},
      {1, 2400, 8, 1, 'N', 4096, 32768, kBadBufferSize},
      {2, 2400, 8, 1, 'N', 4096, 4096, kNoUart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "port " << c.port << " rate " << c.rate << " word " << c.word << " stop "
                 << c.stop << " parity " << c.parity << " sizes " << c.rxSize << "/" << c.txSize);
    InitPorts();
    // Ports 0 and 5 lie outside the driver's range, so their rows do not touch a port record.
    if (c.port >= 1 && c.port <= 4) {
      Driver().ports[c.port].rxSize = c.rxSize;
      Driver().ports[c.port].txSize = c.txSize;
    }
    EXPECT_FALSE(OpenPort(c.port, c.rate, c.word, c.stop, c.parity));
    EXPECT_EQ(PortError(), c.code);
    if (c.port >= 1 && c.port <= 4) {
      EXPECT_FALSE(Driver().ports[c.port].isOpen);
      // A refused open must leave nothing behind, neither a buffer nor an enabled interrupt, even
      // when the last check, for the UART, is the one that fails.
      EXPECT_EQ(Driver().ports[c.port].rxBuffer, nullptr);
      EXPECT_EQ(Driver().ports[c.port].txBuffer, nullptr);
      EXPECT_EQ(platform::serial::ViewUart(c.port).interruptEnable, 0);
    }
  }
}

// The divisor is 115200 / rate, so 19200 gives 6. The line control byte for 7 bits, even parity
// and 2 stop bits is 0x02 + 0x04 (second stop bit) + 0x08 (parity on) + 0x10 (even) = 0x1E. Parity
// '1' and '0' hold the parity bit at that value, which the line side reports as 'M' and 'S'.
// Letters are taken in either case.
TEST_F(SerialPortTest, OpenPortProgramsDivisorAndLineControl) {
  struct Case {
    int32_t rate;
    uint16_t word, stop;
    char parity;
    uint16_t divisor;
    uint8_t lcr;
    char lineParity;
  };
  const Case cases[] = {
      {115200, 8, 1, 'N', 1, 0x03, 'N'}, {2400, 8, 1, 'n', 48, 0x03, 'N'},
      {50, 5, 1, 'O', 2304, 0x08, 'O'},  {19200, 7, 2, 'e', 6, 0x1E, 'E'},
      {9600, 8, 1, '1', 12, 0x2B, 'M'},  {300, 6, 2, '0', 384, 0x3D, 'S'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.word << c.parity << c.stop);
    InitPorts();
    ASSERT_TRUE(OpenPort(1, c.rate, c.word, c.stop, c.parity));
    EXPECT_EQ(PortError(), kPortOk);
    const platform::serial::UartView v = platform::serial::ViewUart(1);
    EXPECT_EQ(v.divisor, c.divisor);
    EXPECT_EQ(v.lineControl, c.lcr);
    // DTR (0x01), RTS (0x02) and OUT2 (0x08). On a PC, OUT2 lets the UART's interrupt through to
    // the interrupt controller.
    EXPECT_EQ(v.modemControl, 0x0B);
    // All four UART interrupt sources are on: received data, transmitter empty, line status and
    // modem status.
    EXPECT_EQ(v.interruptEnable, 0x0F);
    const platform::serial::LineFormat f = Peer(1).Format();
    EXPECT_EQ(f.rate, 115200u / c.divisor);
    EXPECT_EQ(f.dataBits, c.word);
    EXPECT_EQ(f.stopBits, c.stop);
    EXPECT_EQ(f.parity, c.lineParity);
    ClosePort(1);
  }
}

// COM1 and COM3 both use IRQ 4, which is vector 0x08 + 4 = 0x0C and bit 0x10 of the mask register
// at port 0x21. The first open installs the handler and unmasks the line, and only the last close
// may undo this.
TEST_F(SerialPortTest, PortsOnOneVectorShareAGroupUntilTheLastCloses) {
  const platform::serial::InterruptHandler before = platform::serial::GetIntVec(0x0C);
  auto irq4Masked = [] { return (platform::serial::PortIn(0x21) & 0x10) != 0; };
  ASSERT_TRUE(irq4Masked());

  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  ASSERT_TRUE(OpenPort(3, 2400, 8, 1, 'N'));
  EXPECT_EQ(Driver().ports[1].irqGroup, Driver().ports[3].irqGroup);
  EXPECT_EQ(Driver().irqGroups[Driver().ports[1].irqGroup].portCount, 2);
  EXPECT_EQ(Driver().irqGroups[Driver().ports[1].irqGroup].vector, 0x0C);
  EXPECT_NE(platform::serial::GetIntVec(0x0C), before);
  EXPECT_FALSE(irq4Masked());

  // Both ports are served by the one handler.
  Peer(1).Send("one");
  Peer(3).Send("three");
  EXPECT_EQ(Drain(1), "one");
  EXPECT_EQ(Drain(3), "three");

  // Restoring the vector or masking IRQ 4 already here would cut off COM3, which is still open.
  ClosePort(1);
  EXPECT_NE(platform::serial::GetIntVec(0x0C), before);
  EXPECT_FALSE(irq4Masked());
  Peer(3).Send("still");
  EXPECT_EQ(Drain(3), "still");

  ClosePort(3);
  EXPECT_EQ(platform::serial::GetIntVec(0x0C), before);
  EXPECT_TRUE(irq4Masked());
  EXPECT_EQ(Driver().irqGroups[1].portCount, 0);
}

// The port served first changes with every interrupt, so neither port is favoured. The four rounds
// give 3 1, 1 3, 3 1 and 1 3.
TEST_F(SerialPortTest, SharedInterruptServesItsPortsFromARotatingStart) {
  // Full one-byte rings make every further byte an overflow, reported in the order served.
  for (uint16_t port : {1, 3}) {
    // A ring keeps one place free to tell full from empty, so size 2 holds one byte and the "f"
    // below fills it.
    Driver().ports[port].rxSize = 2;
    Driver().ports[port].rxRts = false;
    Driver().ports[port].onError = &RecordError;
    ASSERT_TRUE(OpenPort(port, 2400, 8, 1, 'N'));
    Peer(port).Send("f");
  }
  g_errors.clear();
  for (int round = 0; round < 4; ++round) {
    // With interrupts off, both bytes are waiting before the handler runs. Otherwise each Send
    // would raise an interrupt of its own and the serving order would not show.
    platform::serial::DisableInterrupts();
    Peer(1).Send("x");
    Peer(3).Send("y");
    platform::serial::EnableInterrupts();  // one interrupt serves both
  }
  EXPECT_EQ(g_errors, (std::vector<uint16_t>{3, 1, 1, 3, 3, 1, 1, 3}));
}

// PutChar waits for room in a full ring, but gives up after 1000 ms without any. The byte is then
// dropped, the error callback is called and line status becomes 0x80, the driver's own mark for a
// timeout.
TEST_F(SerialPortTest, TwoByteRingQueuesBehindTheTransmitterThenTimesOut) {
  Driver().ports[1].txSize = 2;
  Driver().ports[1].onError = &RecordError;
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));
  Peer(1).SetAccepting(false);  // the line takes nothing: the transmitter stays busy

  // The shift register, the holding register and the one ring place take a byte each, at once.
  const int64_t t0 = clock_.MonotonicMs();
  EXPECT_TRUE(PutChar(1, 'a'));
  EXPECT_TRUE(PutChar(1, 'b'));
  EXPECT_TRUE(PutChar(1, 'c'));
  EXPECT_EQ(clock_.MonotonicMs(), t0);
  EXPECT_EQ(TransmitCount(1), 1);

  EXPECT_FALSE(PutChar(1, 'd'));
  EXPECT_EQ(clock_.MonotonicMs() - t0, 1000);
  EXPECT_EQ(Driver().ports[1].lineStatus, 0x80);
  EXPECT_EQ(g_errors, std::vector<uint16_t>{1});

  Peer(1).SetAccepting(true);
  // The 'd' that timed out is gone for good, while the three bytes accepted before it still go out
  // in order.
  EXPECT_EQ(Peer(1).TakeSent(), "abc");
  EXPECT_TRUE(PutChar(1, 'e'));
  EXPECT_EQ(Peer(1).TakeSent(), "e");
}

TEST_F(SerialPortTest, BytesGoOutAndComeInInOrder) {
  // The text is far longer than the one byte this ring holds, so sending depends on the
  // transmitter interrupt emptying it again and again.
  Driver().ports[1].txSize = 2;
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));
  const std::string text = "Returning to TARNWICK, please stand by...\r\n";
  for (char ch : text) ASSERT_TRUE(PutChar(1, static_cast<uint8_t>(ch)));
  EXPECT_EQ(Peer(1).TakeSent(), text);

  // All 256 values, so that XON, XOFF and the zero byte are shown to pass as plain data.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Peer(1).Send(all);
  EXPECT_EQ(Drain(1), all);  // XON and XOFF kept by default
}

TEST_F(SerialPortTest, SettingsCallsReachThePortAndTheRingsReportTheirState) {
  SetReceiveFlowControl(1, {.xonXoff = true, .rts = false, .dtr = true});
  SetBufferSizes(1, 16, 2);
  EXPECT_TRUE(Driver().ports[1].rxXonXoff);
  EXPECT_FALSE(Driver().ports[1].rxRts);
  EXPECT_TRUE(Driver().ports[1].rxDtr);
  // SetBufferSizes reports nothing about a bad size; the refusal comes from OpenPort.
  SetBufferSizes(1, 1, 2);
  EXPECT_FALSE(OpenPort(1, 2400, 8, 1, 'N'));
  EXPECT_EQ(PortError(), kBadBufferSize);
  SetBufferSizes(1, 16, 2);
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  EXPECT_EQ(PortError(), kPortOk);

  EXPECT_FALSE(CharAvailable(1));
  Peer(1).Send("k");
  EXPECT_TRUE(CharAvailable(1));
  uint8_t b = 0;
  EXPECT_TRUE(GetChar(1, b));
  EXPECT_FALSE(CharAvailable(1));

  Peer(1).SetAccepting(false);
  EXPECT_TRUE(PutChar(1, 'a'));  // shift register
  EXPECT_TRUE(PutChar(1, 'b'));  // holding register
  // TransmitEmpty looks at the ring alone. Two bytes are still inside the UART here, so true does
  // not mean that everything has reached the line.
  EXPECT_TRUE(TransmitEmpty(1));
  EXPECT_TRUE(PutChar(1, 'c'));  // the ring
  EXPECT_FALSE(TransmitEmpty(1));
  Peer(1).SetAccepting(true);
  EXPECT_TRUE(TransmitEmpty(1));
  EXPECT_EQ(Peer(1).TakeSent(), "abc");
}

int g_lineEvents = 0;
// Takes no port number, unlike the error and modem callbacks, so the test can only count events.
void CountLineEvent() {
  ++g_lineEvents;
}

// Each received byte gives one event, so "ab" makes 2, and the fall of DCD makes 3. Setting the
// procedure to null stops the events while the port goes on receiving.
TEST_F(SerialPortTest, LineEventsComeWithReceivedBytesAndModemChanges) {
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  g_lineEvents = 0;
  SetLineEventProc(&CountLineEvent);
  Peer(1).Send("ab");
  EXPECT_EQ(g_lineEvents, 2);
  Peer(1).SetInputs({true, true, false, false});
  EXPECT_EQ(g_lineEvents, 3);
  SetLineEventProc(nullptr);
  Peer(1).Send("c");
  EXPECT_EQ(g_lineEvents, 3);
}

TEST_F(SerialPortTest, XonXoffFromTheRemoteAreDroppedWhenNotKept) {
  Driver().ports[1].keepXonXoff = false;
  ASSERT_TRUE(OpenPort(1, 9600, 8, 1, 'N'));
  // The literal is split because a hex escape takes in all hex digits that follow: "\x11b" would
  // be read as one character.
  Peer(1).Send(
      "a\x11"
      "b\x13"
      "c");
  EXPECT_EQ(Drain(1), "abc");
}

// For a ring of 4096 the upper mark is 4096 - 4096/4 = 3072 and the lower one 2048. Both
// comparisons are strict: 3072 bytes send nothing and the next byte brings XOFF; draining to 2048
// sends nothing and 2047 brings XON. The gap between the marks keeps the driver from switching at
// every byte.
TEST_F(SerialPortTest, ReceiveThrottlesWithXoffAboveThreeQuartersAndXonBelowHalf) {
  Driver().ports[1].rxXonXoff = true;
  Driver().ports[1].rxRts = false;
  Driver().ports[1].rxSize = 4096;
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));

  Peer(1).Send(std::string(3072, 'x'));
  EXPECT_EQ(Peer(1).TakeSent(), "");
  EXPECT_TRUE(Driver().ports[1].rxFlowOn);
  Peer(1).Send("y");
  EXPECT_EQ(Peer(1).TakeSent(), "\x13");
  EXPECT_FALSE(Driver().ports[1].rxFlowOn);
  Peer(1).Send(std::string(100, 'z'));  // a remote that does not listen sends no second XOFF
  EXPECT_EQ(Peer(1).TakeSent(), "");

  uint8_t b = 0;
  while (ReceiveCount(1) > 2048) ASSERT_TRUE(GetChar(1, b));
  EXPECT_EQ(Peer(1).TakeSent(), "");
  ASSERT_TRUE(GetChar(1, b));  // 2047 left
  EXPECT_EQ(Peer(1).TakeSent(), "\x11");
  EXPECT_TRUE(Driver().ports[1].rxFlowOn);
}

// With the holding register taken, XOFF cannot be written at once, so it waits in pendingCtrl.
// When the transmitter frees up, it is sent before the ring's bytes: 'a' and 'b' are already in
// the UART, so the line sees them, then XOFF, then 'c' and 'd'.
TEST_F(SerialPortTest, XoffForABusyTransmitterGoesAheadOfTheQueuedBytes) {
  Driver().ports[1].rxXonXoff = true;
  Driver().ports[1].rxRts = false;
  Driver().ports[1].rxSize = 16;
  Driver().ports[1].txSize = 4;
  ASSERT_TRUE(OpenPort(1, 115200, 8, 1, 'N'));
  Peer(1).SetAccepting(false);
  // Shift register, holding register, then the ring.
  for (char ch : std::string("abcd")) ASSERT_TRUE(PutChar(1, static_cast<uint8_t>(ch)));
  Peer(1).Send(std::string(13, 'q'));  // 13 > 16 - 16/4
  EXPECT_FALSE(Driver().ports[1].rxFlowOn);
  EXPECT_EQ(Driver().ports[1].pendingCtrl, kXoff);
  Peer(1).SetAccepting(true);
  EXPECT_EQ(Peer(1).TakeSent(),
            "ab\x13"
            "cd");
  // Zero means that no control byte is waiting.
  EXPECT_EQ(Driver().ports[1].pendingCtrl, 0);
  EXPECT_TRUE(Driver().ports[1].txIdle);
}

// Receive flow control may use RTS, DTR or both, and a line that was not chosen must stay up. The
// mark for a ring of 16 is 12: the twelfth byte changes nothing and the thirteenth drops the
// chosen lines.
TEST_F(SerialPortTest, ReceiveFlowDropsAndRaisesTheChosenModemLine) {
  struct Case {
    bool rxRts, rxDtr;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "rts " << c.rxRts << " dtr " << c.rxDtr);
    InitPorts();
    Driver().ports[1].rxRts = c.rxRts;
    Driver().ports[1].rxDtr = c.rxDtr;
    Driver().ports[1].rxSize = 16;
    ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
    Peer(1).Send(std::string(12, 'q'));
    EXPECT_TRUE(Peer(1).Rts());
    EXPECT_TRUE(Peer(1).Dtr());
    Peer(1).Send("r");  // 13 > 16 - 16/4
    EXPECT_EQ(Peer(1).Rts(), !c.rxRts);
    EXPECT_EQ(Peer(1).Dtr(), !c.rxDtr);
    // Flushing has to raise the lines as well, or a remote that was told to stop would stay held
    // although the ring is empty.
    FlushReceive(1);
    EXPECT_TRUE(Peer(1).Rts());
    EXPECT_TRUE(Peer(1).Dtr());
    EXPECT_EQ(ReceiveCount(1), 0);
    ClosePort(1);
  }
}

// A ring of 8 holds 7 bytes, so of the ten sent '7', '8' and '9' are lost, with one report each.
// The bytes already stored are kept rather than overwritten. Line status 2 is the UART's overrun
// bit, here set for an overflow of the ring.
TEST_F(SerialPortTest, FullReceiveRingLosesTheByteAndReports) {
  Driver().ports[1].rxSize = 8;
  Driver().ports[1].rxRts = false;
  Driver().ports[1].onError = &RecordError;
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).Send("0123456789");
  EXPECT_EQ(Driver().ports[1].lineStatus, 2);
  EXPECT_EQ(g_errors, (std::vector<uint16_t>{1, 1, 1}));
  EXPECT_EQ(Drain(1), "0123456");
}

// A UART delivers a zero byte along with a break. It must not reach the reader as data, while the
// break itself is reported once.
TEST_F(SerialPortTest, BreakIsReportedAndItsZeroByteDropped) {
  Driver().ports[1].onError = &RecordError;
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).Send("a");
  Peer(1).SendBreak();
  Peer(1).Send("b");
  EXPECT_EQ(Drain(1), "ab");
  // The mask covers framing error (0x08) and break (0x10), so the test asks for the break without
  // a framing error.
  EXPECT_EQ(Driver().ports[1].lineStatus & 0x18, 0x10);
  EXPECT_EQ(g_errors, std::vector<uint16_t>{1});
}

// PutChar goes on accepting bytes while the remote holds the line; they wait in the ring. XON must
// restart the transmitter by itself, since no further PutChar follows to set it going.
TEST_F(SerialPortTest, XoffFromTheRemoteHoldsTransmissionUntilXon) {
  Driver().ports[1].txXonXoff = true;
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).Send("\x13");
  EXPECT_TRUE(Driver().ports[1].xoffReceived);
  for (char ch : std::string("held")) EXPECT_TRUE(PutChar(1, static_cast<uint8_t>(ch)));
  EXPECT_EQ(Peer(1).TakeSent(), "");
  Peer(1).Send("\x11");
  EXPECT_EQ(Peer(1).TakeSent(), "held");
}

// Each row chooses one line to obey and holds just that line low, so the hold can only come from
// it.
TEST_F(SerialPortTest, ModemLineHoldsTransmissionWhileLow) {
  struct Case {
    bool cts, dsr, dcd;
    platform::serial::ModemInputs low;
  };
  const Case cases[] = {
      {true, false, false, {false, true, false, true}},
      {false, true, false, {true, false, false, true}},
      {false, false, true, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cts << c.dsr << c.dcd);
    InitPorts();
    g_modemCalls.clear();
    // The input is low before the port opens, so OpenPort has to read the present state itself:
    // there will be no change interrupt to tell it.
    Peer(1).SetInputs(c.low);
    Driver().ports[1].txCts = c.cts;
    Driver().ports[1].txDsr = c.dsr;
    Driver().ports[1].txDcd = c.dcd;
    Driver().ports[1].onModemStatus = &RecordModem;
    ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
    EXPECT_FALSE(Driver().ports[1].txEnabled);
    EXPECT_TRUE(PutChar(1, 'h'));
    EXPECT_EQ(Peer(1).TakeSent(), "");
    // The rising line triggers the modem status interrupt, which calls the callback, enables
    // sending and starts the queued byte.
    Peer(1).SetInputs({true, true, false, true});
    EXPECT_FALSE(g_modemCalls.empty());
    EXPECT_TRUE(Driver().ports[1].txEnabled);
    EXPECT_EQ(Peer(1).TakeSent(), "h");
    ClosePort(1);
  }
}

// SetModemLine must change one line and leave the other bits alone. After the close both lines
// stay up, since dropping DTR commonly makes a modem hang up, and the caller is still on the line.
TEST_F(SerialPortTest, CloseLeavesDtrAndRtsRaisedAndFreesTheBuffers) {
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  ASSERT_TRUE(Peer(1).Dtr());
  SetModemLine(1, ModemLine::kDtr, false);
  EXPECT_FALSE(Peer(1).Dtr());
  EXPECT_TRUE(Peer(1).Rts());
  SetModemLine(1, ModemLine::kRts, false);
  SetModemLine(1, ModemLine::kDtr, true);
  EXPECT_TRUE(Peer(1).Dtr());
  EXPECT_FALSE(Peer(1).Rts());
  SetModemLine(1, ModemLine::kRts, true);
  EXPECT_EQ(platform::serial::ViewUart(1).modemControl, 0x0B);  // OUT2 untouched throughout
  ClosePort(1);
  EXPECT_FALSE(Driver().ports[1].isOpen);
  EXPECT_TRUE(Peer(1).Dtr());
  EXPECT_TRUE(Peer(1).Rts());
  EXPECT_EQ(platform::serial::ViewUart(1).interruptEnable, 0);
  EXPECT_EQ(Driver().ports[1].rxBuffer, nullptr);
  EXPECT_EQ(Driver().ports[1].txBuffer, nullptr);
  // A closed port refuses the byte at once; its transmit buffer no longer exists.
  EXPECT_FALSE(PutChar(1, 'x'));
}

// Of the five bytes two sit in the UART and three in the ring. ClosePort waits for the ring to
// empty, and after 1000 ms without progress it reports a timeout and closes the port all the same,
// so a dead line cannot hang the program.
TEST_F(SerialPortTest, CloseDrainsTheRingOrGivesUpAfterASecondWithoutProgress) {
  Driver().ports[1].onError = &RecordError;
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).SetAccepting(false);
  for (char ch : std::string("stuck")) EXPECT_TRUE(PutChar(1, static_cast<uint8_t>(ch)));
  const int64_t t0 = clock_.MonotonicMs();
  ClosePort(1);
  EXPECT_EQ(clock_.MonotonicMs() - t0, 1000);
  EXPECT_EQ(Driver().ports[1].lineStatus, 0x80);
  EXPECT_EQ(g_errors, std::vector<uint16_t>{1});
  EXPECT_FALSE(Driver().ports[1].isOpen);
}

TEST_F(SerialPortTest, CallersOwnBuffersAreUsedAndKept) {
  // Static, so that the buffers outlive the test body: the port record still points to them when
  // TearDown calls InitPorts.
  static uint8_t rx[64], tx[64];
  Driver().ports[1].rxBuffer = rx;
  Driver().ports[1].rxSize = sizeof rx;
  Driver().ports[1].txBuffer = tx;
  Driver().ports[1].txSize = sizeof tx;
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).Send("mine");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rx), 4), "mine");
  ClosePort(1);
  // Buffers supplied by the caller stay in the record after the close, whereas those the driver
  // allocated are freed and their pointers set to null.
  EXPECT_EQ(Driver().ports[1].rxBuffer, rx);
  EXPECT_EQ(Driver().ports[1].txBuffer, tx);
}

// OpenPort on an open port discards the unread bytes and applies the new settings. The group must
// still count one port: with a count of 2, a single close would leave the handler installed.
TEST_F(SerialPortTest, ReopeningAnOpenPortStartsAfresh) {
  ASSERT_TRUE(OpenPort(1, 2400, 8, 1, 'N'));
  Peer(1).Send("old");
  ASSERT_TRUE(OpenPort(1, 9600, 7, 1, 'E'));
  EXPECT_EQ(ReceiveCount(1), 0);
  EXPECT_EQ(Driver().irqGroups[Driver().ports[1].irqGroup].portCount, 1);
  EXPECT_EQ(platform::serial::ViewUart(1).divisor, 12);
  Peer(1).Send("new");
  EXPECT_EQ(Drain(1), "new");
}

TEST_F(SerialPortTest, CarrierDetectFollowsDcdOfTheDoorsPort) {
  ASSERT_TRUE(OpenPort(3, 2400, 8, 1, 'N'));
  EXPECT_TRUE(CarrierDetect(3));
  Peer(3).SetInputs({true, true, false, false});
  EXPECT_FALSE(CarrierDetect(3));
  Peer(3).SetInputs({true, true, false, true});
  EXPECT_TRUE(CarrierDetect(3));
  // Port 0 is not a COM port, and the answer is simply false.
  EXPECT_FALSE(CarrierDetect(0));
}

// Exit procedures run in reverse order of registration. The test adds its own before InitPorts
// adds the driver's, so COM4 must already be closed when the test's procedure runs. COM4 uses IRQ
// 3, hence vector 0x08 + 3 = 0x0B.
TEST_F(SerialPortTest, ExitHandlerClosesOpenPortsAndRestoresTheVector) {
  const platform::serial::InterruptHandler before = platform::serial::GetIntVec(0x0B);
  bool earlierRan = false;
  const int code = platform::RunProgram([&] {
    platform::AddExitProc([&] {
      earlierRan = true;
      EXPECT_FALSE(Driver().ports[4].isOpen);  // the driver's handler ran first
    });
    InitPorts();
    ASSERT_TRUE(OpenPort(4, 2400, 8, 1, 'N'));
    // The program ends with the port still open, so closing it is left to the exit handler, and
    // the exit code has to come through unchanged.
    platform::Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(earlierRan);
  EXPECT_FALSE(Driver().ports[4].isOpen);
  EXPECT_EQ(platform::serial::GetIntVec(0x0B), before);
  // Closing on exit leaves DTR up, just as an ordinary ClosePort does.
  EXPECT_TRUE(Peer(4).Dtr());
}

}  // namespace
}  // namespace doorkit
