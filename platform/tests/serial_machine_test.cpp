// The emulated serial machine at register level: UART, interrupt controller, vectors, flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/machine.h"

namespace platform::serial {
namespace {

// Offsets from this base: 0 data, 1 interrupt enable, 2 interrupt identification, 3 line control,
// 4 modem control, 5 line status, 6 modem status, 7 scratch.
constexpr uint16_t kCom1 = 0x3F8;

// Global because an interrupt handler is a plain function without arguments; SetUp empties it for
// each test.
std::vector<uint8_t> g_seen;  // IIR values the test handler saw

// A minimal service routine for COM1: empties every cause, then end-of-interrupt.
void Com1Handler() {
  for (;;) {
    const uint8_t id = PortIn(kCom1 + 2);
    // Bit 0 set means that no cause is pending.
    if (id & 1) break;
    g_seen.push_back(id);
    // Each cause is cleared by reading its own register: line status for 06, data for 04, modem
    // status for 00. A 02 needs no line here, as reading the identification register has already
    // cleared it.
    if (id == 0x06) PortIn(kCom1 + 5);
    if (id == 0x04) PortIn(kCom1);
    if (id == 0x00) PortIn(kCom1 + 6);
  }
  // End-of-interrupt to the controller; without it the line would stay in service and hold back
  // its next interrupt.
  PortOut(0x20, 0x20);
}

class SerialMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock_);
    ResetMachine(true);
    // All four ports are emptied first, so that COM1 with the memory peer is the one line present.
    for (int com = 1; com <= 4; ++com) SetLineSetting(com, "none");
    peer_ = std::make_shared<MemoryPeer>();
    AttachLine(1, peer_);
    g_seen.clear();
  }
  void TearDown() override {
    ResetMachine(true);
    // The clock is a member of the fixture, so the machine must not keep a pointer to it after the
    // test.
    SetClock(nullptr);
  }
  // 0x0B makes the next read of port 0x20 return the in-service register; 0x0A switches back to
  // the request register.
  uint8_t Isr() {
    PortOut(0x20, 0x0B);
    const uint8_t v = PortIn(0x20);
    PortOut(0x20, 0x0A);
    return v;
  }

  TestClock clock_;
  std::shared_ptr<MemoryPeer> peer_;
};

TEST_F(SerialMachineTest, AbsentUartReadsAllOnes) {
  for (uint16_t reg = 0; reg < 8; ++reg) {
    // Writing 0 first shows that the FF read back is not a stored value.
    PortOut(0x2F8 + reg, 0x00);
    EXPECT_EQ(PortIn(0x2F8 + reg), 0xFF) << "register " << reg;
  }
  EXPECT_EQ(PortIn(0x300), 0xFF);  // nothing at all there
  EXPECT_FALSE(ViewUart(2).present);
}

TEST_F(SerialMachineTest, RegistersKeepWhatIsWritten) {
  // Bit 7 of line control turns offsets 0 and 1 into the divisor's low and high bytes, so 30 and
  // 01 make 0x130, or 304.
  PortOut(kCom1 + 3, 0x80);
  PortOut(kCom1 + 0, 0x30);
  PortOut(kCom1 + 1, 0x01);
  EXPECT_EQ(PortIn(kCom1 + 0), 0x30);
  EXPECT_EQ(PortIn(kCom1 + 1), 0x01);
  // 0x1F clears bit 7 again and sets 8 data bits, 2 stop bits and even parity, the format checked
  // on the peer below.
  PortOut(kCom1 + 3, 0x1F);
  EXPECT_EQ(ViewUart(1).divisor, 0x130);
  EXPECT_EQ(PortIn(kCom1 + 3), 0x1F);
  PortOut(kCom1 + 1, 0xFF);
  // Four enable bits exist, so the upper half reads back as 0; modem control likewise keeps five
  // bits.
  EXPECT_EQ(PortIn(kCom1 + 1), 0x0F);
  PortOut(kCom1 + 4, 0xFF);
  EXPECT_EQ(PortIn(kCom1 + 4), 0x1F);
  PortOut(kCom1 + 7, 0x5A);
  EXPECT_EQ(PortIn(kCom1 + 7), 0x5A);
  const LineFormat f = peer_->Format();
  // 115200 / 304 in whole numbers gives 378.
  EXPECT_EQ(f.rate, 115200u / 0x130);
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_EQ(f.stopBits, 2);
  EXPECT_EQ(f.parity, 'E');
  EXPECT_TRUE(peer_->Dtr());
  EXPECT_TRUE(peer_->Rts());
}

// The steps share one machine and build on each other, so their order matters. Priority runs from
// line status (06) through received data (04) and transmitter empty (02) to modem status (00).
TEST_F(SerialMachineTest, InterruptIdentificationFollowsPriorities) {
  peer_->SetAccepting(false);
  struct Step {
    const char* what;
    void (*act)(MemoryPeer&);
    uint8_t iir;
  };
  // The break arrives while A is still unread, so the line status shows 1A: break 10, framing
  // error 08 and overrun 02. The byte then read is the break's 0, not A. In the modem status, 30
  // is CTS and DSR, and 08 says that carrier detect changed.
  const Step steps[] = {
      {"nothing enabled", [](MemoryPeer&) {}, 0x01},
      {"transmitter-empty enabled", [](MemoryPeer&) { PortOut(kCom1 + 1, 0x02); }, 0x02},
      {"read clears it", [](MemoryPeer&) {}, 0x01},
      {"all enabled, byte in",
       [](MemoryPeer& p) {
         PortOut(kCom1 + 1, 0x0F);
         p.Send("A");
       },
       0x04},
      {"break beats data", [](MemoryPeer& p) { p.SendBreak(); }, 0x06},
      {"line status read", [](MemoryPeer&) { EXPECT_EQ(PortIn(kCom1 + 5) & 0x1E, 0x1A); }, 0x04},
      {"byte read", [](MemoryPeer&) { EXPECT_EQ(PortIn(kCom1), 0); }, 0x01},
      {"modem change",
       [](MemoryPeer& p) {
         p.SetInputs({true, true, false, false});
       },
       0x00},
      {"modem status read", [](MemoryPeer&) { EXPECT_EQ(PortIn(kCom1 + 6), 0x30 | 0x08); }, 0x01},
      {"holding register written", [](MemoryPeer&) { PortOut(kCom1, 'x'); }, 0x02},
  };
  // The first IIR read after enabling is the one the step checks; a 0x02 read clears it.
  for (const Step& s : steps) {
    s.act(*peer_);
    EXPECT_EQ(PortIn(kCom1 + 2), s.iir) << s.what;
  }
}

TEST_F(SerialMachineTest, TransmitterHasHoldingAndShiftRegisters) {
  peer_->SetAccepting(false);
  // Bit 0x20 means the holding register is empty, 0x40 that the shift register is empty as well.
  auto lsr = [] { return PortIn(kCom1 + 5) & 0x60; };
  EXPECT_EQ(lsr(), 0x60);
  PortOut(kCom1, 'a');  // straight into the shift register
  EXPECT_EQ(lsr(), 0x20);
  PortOut(kCom1, 'b');
  EXPECT_EQ(lsr(), 0x00);
  // Once the peer accepts again, both bytes leave in the order written and both bits return.
  peer_->SetAccepting(true);
  EXPECT_EQ(lsr(), 0x60);
  EXPECT_EQ(peer_->TakeSent(), "ab");
}

TEST_F(SerialMachineTest, InterruptReachesTheHandlerOnlyThroughOut2MaskAndFlag) {
  const InterruptHandler before = GetIntVec(0x0C);
  SetIntVec(0x0C, &Com1Handler);
  PortOut(kCom1 + 1, 0x01);  // received data only

  PortOut(kCom1 + 4, 0x03);  // DTR, RTS, no OUT2
  PortOut(0x21, PortIn(0x21) & ~0x10);
  peer_->Send("a");
  EXPECT_TRUE(g_seen.empty());
  // Takes the unread a away; otherwise it would still be a pending cause when OUT2 goes on below.
  PortIn(kCom1);

  PortOut(0x21, PortIn(0x21) | 0x10);
  // 0x0B is DTR and RTS (03) plus OUT2 (08), the gate between the UART and the controller.
  PortOut(kCom1 + 4, 0x0B);
  peer_->Send("b");
  EXPECT_TRUE(g_seen.empty());  // masked at the controller
  PortOut(0x21, PortIn(0x21) & ~0x10);
  EXPECT_EQ(g_seen, std::vector<uint8_t>{0x04});  // taken at the next instruction

  DisableInterrupts();
  peer_->Send("c");
  // Still the one entry from b: the request for c waits until the interrupt flag is on again.
  EXPECT_EQ(g_seen.size(), 1u);
  EnableInterrupts();
  EXPECT_EQ(g_seen, (std::vector<uint8_t>{0x04, 0x04}));
  EXPECT_EQ(Isr(), 0);
  SetIntVec(0x0C, before);
}

// The test installs no handler of its own, so nobody reads the z. The machine then sets the line's
// mask bit and leaves nothing in service.
TEST_F(SerialMachineTest, UnclaimedInterruptMasksItsLine) {
  PortOut(kCom1 + 1, 0x01);
  PortOut(kCom1 + 4, 0x08);
  PortOut(0x21, PortIn(0x21) & ~0x10);
  peer_->Send("z");
  EXPECT_EQ(PortIn(0x21) & 0x10, 0x10);
  EXPECT_EQ(Isr(), 0);
}

// With a TestClock installed and no interrupt coming, the wait moves the clock on by exactly the
// time asked for.
TEST_F(SerialMachineTest, WaitForInterruptAdvancesATestClock) {
  const int64_t t0 = clock_.MonotonicMs();
  WaitForInterrupt(5);
  EXPECT_EQ(clock_.MonotonicMs() - t0, 5);
}

}  // namespace
}  // namespace platform::serial
