// The UART's register model on its own, with a line side that records what the chip asked of it.
#include "platform/serial/uart.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::serial {
namespace {

// Each callback appends one letter, so a test can compare the exact order and number of requests
// with a single string; dtr and rts keep only the latest levels.
struct RecordingLine final : UartLineSide {
  std::string calls;
  bool dtr = false, rts = false;
  void ReceiverRead() override { calls += "R"; }
  void TransmitterLoaded() override { calls += "T"; }
  void LineStatusWanted() override { calls += "L"; }
  void ModemStatusWanted() override { calls += "M"; }
  void FormatSet() override { calls += "F"; }
  void OutputsSet(bool d, bool r) override {
    calls += "O";
    dtr = d;
    rts = r;
  }
  void ModemWatchStarted() override { calls += "W"; }
};

class UartTest : public ::testing::Test {
 protected:
  // Both helpers hand line_ to the chip, so a status read can leave a letter in calls just as a
  // write can.
  uint8_t In(int reg) { return uart_.Read(reg, line_); }
  void Out(int reg, uint8_t v) { uart_.Write(reg, v, line_); }
  Uart uart_;
  RecordingLine line_;
};

TEST_F(UartTest, DivisorLatchAndLineControlGiveTheFormat) {
  // Bit 7 opens the divisor latch: the next two writes set the divisor's low and high bytes, and
  // 115200 / 12 gives 9600.
  Out(kUartLineControl, 0x80);
  Out(kUartData, 0x0C);  // 9600 bps
  Out(kUartInterruptEnable, 0x00);
  EXPECT_EQ(In(kUartData), 0x0C);
  EXPECT_EQ(line_.calls, "") << "the latch open, no format is set yet";
  // 0x1B has bit 7 clear, which closes the latch and reports the format. Bits 0-1 give 8 data
  // bits, bit 3 turns parity on and bit 4 makes it even.
  Out(kUartLineControl, 0x1B);  // 8 data bits, even parity, 1 stop bit
  EXPECT_EQ(line_.calls, "F");
  const LineFormat f = uart_.Format();
  EXPECT_EQ(f.rate, 9600u);
  EXPECT_EQ(f.dataBits, 8);
  EXPECT_EQ(f.parity, 'E');
  EXPECT_EQ(f.stopBits, 1);
  // 1 start + 8 data + 1 parity + 1 stop bits at 9600 bps.
  EXPECT_EQ(uart_.CharNs(), 11LL * 12 * 1'000'000'000 / 115200);
  struct Case {
    uint8_t lcr;
    int dataBits, stopBits;
    char parity;
  };
  // Bit 2 adds the second stop bit. Bit 5 makes parity fixed: mark in 0x2B, space in 0x3B, where
  // bit 4 is set too.
  for (const Case c : {Case{0x00, 5, 1, 'N'}, Case{0x07, 8, 2, 'N'}, Case{0x0A, 7, 1, 'O'},
                       Case{0x2B, 8, 1, 'M'}, Case{0x3B, 8, 1, 'S'}}) {
    Out(kUartLineControl, c.lcr);
    const LineFormat g = uart_.Format();
    EXPECT_EQ(g.dataBits, c.dataBits) << int(c.lcr);
    EXPECT_EQ(g.stopBits, c.stopBits) << int(c.lcr);
    EXPECT_EQ(g.parity, c.parity) << int(c.lcr);
  }
}

TEST_F(UartTest, TransmitterHoldsOneByteBehindTheShiftRegister) {
  // 0x20 means the holding register is empty, 0x40 that the shift register is empty as well.
  EXPECT_EQ(In(kUartLineStatus) & 0x60, 0x60);
  Out(kUartData, 'a');  // straight into the shift register
  EXPECT_TRUE(uart_.ShiftFull());
  EXPECT_EQ(In(kUartLineStatus) & 0x60, 0x20) << "holding register empty, shifting";
  Out(kUartData, 'b');
  EXPECT_EQ(In(kUartLineStatus) & 0x60, 0x00);
  EXPECT_EQ(uart_.ShiftByte(), 'a');
  // Finishing 'a' moves 'b' up from the holding register.
  uart_.ShiftSent();
  EXPECT_EQ(uart_.ShiftByte(), 'b');
  uart_.ShiftSent();
  EXPECT_FALSE(uart_.ShiftFull());
  EXPECT_EQ(In(kUartLineStatus) & 0x60, 0x60);
  // One T for each data write and one L for each status read; the Shift calls add nothing.
  EXPECT_EQ(line_.calls, "LTLTLL");
}

TEST_F(UartTest, InterruptIdentificationTakesTheHighestCauseAndReadsClearTheirs) {
  Out(kUartInterruptEnable, 0x0F);  // the holding register is empty: THRE at once
  EXPECT_EQ(line_.calls, "W");
  uart_.SetModemInputs({true, false, false, false}, true);
  uart_.Received('x');
  uart_.Received('y');  // over the unread byte: overrun
  EXPECT_FALSE(uart_.InterruptOut()) << "no interrupt reaches the bus without OUT2";
  Out(kUartModemControl, 0x0B);
  EXPECT_TRUE(line_.dtr && line_.rts);
  EXPECT_TRUE(uart_.InterruptOut());
  // The order of reads matters: the line status read clears the overrun (0x06), the data read
  // clears 0x04, and only then does THRE show.
  EXPECT_EQ(In(kUartInterruptId), 0x06);
  EXPECT_EQ(In(kUartLineStatus) & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(In(kUartInterruptId), 0x04);
  EXPECT_EQ(In(kUartData), 'y');
  EXPECT_EQ(In(kUartInterruptId), 0x02);
  EXPECT_EQ(In(kUartInterruptId), 0x00) << "reading THRE's identification clears it";
  EXPECT_EQ(In(kUartModemStatus), 0x11) << "CTS and its change";
  EXPECT_EQ(In(kUartInterruptId), 0x01);
  EXPECT_FALSE(uart_.InterruptOut());
}

TEST_F(UartTest, ModemDeltasAndBreak) {
  uart_.SetModemInputs({false, false, true, true}, false);
  EXPECT_EQ(In(kUartModemStatus), 0xC0) << "taken over without deltas";
  uart_.SetModemInputs({false, false, false, true}, true);
  EXPECT_EQ(In(kUartModemStatus), 0x84) << "RI's trailing edge";
  // The read before this cleared the 0x04 delta, so what remains is RI's level 0x40 plus DCD's
  // change 0x08.
  uart_.SetModemInputs({false, false, true, false}, true);
  EXPECT_EQ(In(kUartModemStatus), 0x48) << "DCD dropped; RI's leading edge is no change";
  uart_.BreakReceived();
  // 0x19 is data ready, framing error and break; the break also delivers a zero byte, which must
  // be read before data ready drops.
  EXPECT_EQ(In(kUartLineStatus) & 0x1F, 0x19);
  EXPECT_EQ(In(kUartData), 0);
  EXPECT_EQ(In(kUartLineStatus) & 0x1F, 0x00) << "errors clear on read";
}

}  // namespace
}  // namespace platform::serial
