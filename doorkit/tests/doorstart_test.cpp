// Door start-up: the door information file, local and remote runs, the caller's port.
#include "doorkit/doorstart.h"

#include <gtest/gtest.h>

#include "doorkit/portrecords.h"
#include "doorkit/tests/door_fixture.h"
#include "platform/dos/dosfs.h"
#include "testsupport/coded.h"

namespace doorkit {
namespace {

using doortest::DoorTest;

TEST(DoorLines, EachLineIsStoredAsItsPositionSays) {
  struct Case {
    int line;
    std::string text;
    std::function<bool(const DoorInfo&)> check;
  };
  // Exactly the longest name kept: with XYZ appended the text has 53 characters and the last three
  // must go.
  const std::string fifty(50, 'n');
  const Case cases[] = {
      {2, "  Jane Doe  ", [](const DoorInfo& i) { return i.userName == "Jane Doe"; }},
      {2, fifty + "XYZ", [&](const DoorInfo& i) { return i.userName == fifty; }},
      {2, "Bad\x1B[2Jname\x07", [](const DoorInfo& i) { return i.userName == "Bad?[2Jname?"; }},
      {2, "J\x84rg 2nd.", [](const DoorInfo& i) { return i.userName == "J\x84rg 2nd."; }},
      {5, "", [](const DoorInfo& i) { return i.callerBaud == -1; }},
      {5, "14400", [](const DoorInfo& i) { return i.callerBaud == 14400; }},
      {5, "57600", [](const DoorInfo& i) { return i.callerBaud == 57600; }},
      {5, "115200", [](const DoorInfo& i) { return i.callerBaud == 115200; }},
      {5, "96OO", [](const DoorInfo& i) { return i.callerBaud == 0; }},
      {6, "7", [](const DoorInfo& i) { return i.commPort == 7; }},
      {6, "-3", [](const DoorInfo& i) { return i.commPort == 9; }},  // not stored
      {6, "256", [](const DoorInfo& i) { return i.commPort == 0; }},
      {10, "TRUE", [](const DoorInfo& i) { return i.callerAnsi; }},
      {10, "ANSI TRUE.", [](const DoorInfo& i) { return i.callerAnsi; }},
      {10, "true", [](const DoorInfo& i) { return !i.callerAnsi; }},
      {11, " 255 ", [](const DoorInfo& i) { return i.securityLevel == 255; }},
      {11, "", [](const DoorInfo& i) { return i.securityLevel == 33; }},  // -1: not stored
      {11, "x", [](const DoorInfo& i) { return i.securityLevel == 0; }},
      {11, "99999", [](const DoorInfo& i) { return i.securityLevel == 0; }},
      {19, "TRUE", [](const DoorInfo& i) { return i.useCallerBaud; }},
      {20, "38400", [](const DoorInfo& i) { return i.portBaud == 38400; }},
      {20, "-1", [](const DoorInfo& i) { return i.portBaud == 1200; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " '" << c.text << "'");
    DoorInfo info;
    // Starting values that differ from 0 let a case tell a line that was skipped from one that was
    // stored as 0: "-3" must leave 9 here, "256" must replace it.
    info.commPort = 9;
    info.securityLevel = 33;
    info.portBaud = 1200;
    ApplyDoorLine(info, c.line, c.text);
    EXPECT_TRUE(c.check(info));
  }
}

class DoorStartTest : public DoorTest {
 protected:
  // Runs StartDoor alone as a complete program run and gives its exit code. The exit procedures
  // have run by the time it returns, so a test that looks at the open port must use Run with its
  // checks inside the body.
  int Start(DoorRun& run, std::vector<std::string> args) {
    return Run([&] { StartDoor(run, args, "TWGUESS.TOP"); });
  }
};

// With none of the files present the first name still comes back, so a name from ChooseDoorFile
// does not prove that the file exists.
TEST_F(DoorStartTest, TheFirstOfTheFourNamesIsUsedWhateverItsAttributes) {
  EXPECT_EQ(ChooseDoorFile(), "TWDOORS.DAT");
  // The lower-ranked file is created first, so the choice of TWMAIN.DAT shows that the order of
  // the names decides, not the order of creation.
  drive_.Put("twfile.dat", "");
  drive_.Put("TWMAIN.DAT", "");
  EXPECT_EQ(ChooseDoorFile(), "TWMAIN.DAT");
  drive_.Put("TWDOORS.DAT", "");
  drive_.MakeReadOnly("TWDOORS.DAT");
  EXPECT_EQ(ChooseDoorFile(), "TWDOORS.DAT");  // read-only still counts
}

TEST_F(DoorStartTest, NoFileAndNoLocalSwitchStopsWithTheFourLines) {
  DoorRun run;
  EXPECT_EQ(Start(run, {}), 1);
  const std::string screen = Screen();
  for (const char* line :
       {"A required .DAT file was not found!", "Halting!!!", "Local Usage:", "TWGUESS /L"})
    EXPECT_NE(screen.find(line), std::string::npos) << line;
}

// Either "/L" or "LOCAL" is enough, in upper or lower case and with other characters around it,
// which is why "NOLOCALS" counts too.
TEST_F(DoorStartTest, LocalSwitchAnywhereInTheFirstArgumentRunsLocally) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"/l"}, {"local"}, {"x/Ly"}, {"NOLOCALS"}}) {
    DoorRun run;
    EXPECT_EQ(Start(run, args), 0);
    EXPECT_TRUE(run.info.localMode);
    EXPECT_EQ(run.info.userName, "LOCAL USAGE");
    EXPECT_EQ(run.info.securityLevel, 10);
  }
  DoorRun second;
  EXPECT_EQ(Start(second, {"x", "/L"}), 1);  // only the first argument counts
}

TEST_F(DoorStartTest, TheFileOverridesLocalAndOpensTheNamedPort) {
  drive_.Put("TWDOORS.DAT", DoorFile());
  DoorRun run;
  // The port is checked inside the body because the end of the run closes it.
  EXPECT_EQ(Run([&] {
              StartDoor(run, {"/L"}, "TWGUESS.TOP");
              EXPECT_FALSE(run.info.localMode);
              EXPECT_TRUE(Driver().ports[1].isOpen);
              // InitPorts turns RTS flow control on by default, so false here proves that the door
              // changed the setting before OpenPort.
              EXPECT_FALSE(Driver().ports[1].rxRts);
              EXPECT_FALSE(Driver().ports[1].rxXonXoff);
              EXPECT_FALSE(Driver().ports[1].rxDtr);
              EXPECT_EQ(Driver().ports[1].rxSize, 4096);
              // A ring of n bytes holds n - 1, so a transmit ring of 2 holds a single waiting
              // byte.
              EXPECT_EQ(Driver().ports[1].txSize, 2);
              EXPECT_EQ(platform::serial::ViewUart(1).divisor, 48);  // line 19 TRUE: line 5's 2400
              EXPECT_EQ(platform::serial::ViewUart(1).lineControl, 0x03);  // 8N1
            }),
            0);
  EXPECT_EQ(run.info.userName, "Jane Doe");
  EXPECT_EQ(run.info.securityLevel, 50);
  EXPECT_TRUE(run.info.callerAnsi);
  // The caller goes back to the BBS still connected.
  EXPECT_TRUE(peer_->Dtr());
  // Bit 0 of the modem control register is DTR; it must still be set although the port is closed.
  EXPECT_EQ(platform::serial::ViewUart(1).modemControl & 0x01, 0x01);
  EXPECT_FALSE(Driver().ports[1].isOpen);
}

TEST_F(DoorStartTest, PortRateComesFromLineTwentyUnlessLineNineteenSaysTrue) {
  std::string file = DoorFile("Jane", "2400");
  file.replace(file.find("TRUE\r\n19200"), 4, "yes");
  drive_.Put("TWDOORS.DAT", file);
  DoorRun run;
  EXPECT_EQ(Run([&] {
              StartDoor(run, {}, "TWGUESS.TOP");
              EXPECT_EQ(platform::serial::ViewUart(1).divisor, 6);  // 19200
            }),
            0);
  drive_.Put("TWDOORS.DAT", DoorFile("Jane", "115200"));  // beyond 16 bits, still a caller
  DoorRun fast;
  EXPECT_EQ(Run([&] {
              StartDoor(fast, {}, "TWGUESS.TOP");
              EXPECT_FALSE(fast.info.localMode);
              EXPECT_EQ(platform::serial::ViewUart(1).divisor, 1);
            }),
            0);
}

TEST_F(DoorStartTest, LineFiveZeroRunsLocallyAndShortOrOddFilesKeepTheRest) {
  struct Case {
    const char* what;
    std::string bytes;
    bool local;
    std::string user;
  };
  // The garbage is built with an explicit length of 9 because its zero byte would otherwise end
  // the string after two bytes.
  const Case cases[] = {
      {"line 5 is 0", "1\r\nBob\r\nx\r\nx\r\n0\r\n1\r\n", true, "Bob"},
      {"LF-only lines", "1\nAnn\nx\nx\n0\n", true, "Ann"},
      {"CR-only lines", "1\rCy\rx\rx\r0\r", true, "Cy"},
      {"two lines only", "1\r\nDee\r\n", true, "Dee"},  // line 5 stays 0
      {"a line of 300 characters", "1\r\n" + std::string(300, 'Q') + "\r\n", true,
       std::string(50, 'Q')},
      {"binary garbage", std::string("\x01\xFF\x00\x1A junk", 9), true, "LOCAL USAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive_.Put("TWDOORS.DAT", c.bytes);
    DoorRun run;
    EXPECT_EQ(Start(run, {}), 0);
    EXPECT_EQ(run.info.localMode, c.local);
    EXPECT_EQ(run.info.userName, c.user);
  }
}

TEST_F(DoorStartTest, BadPortsStopWithThePortLinesAndExitZero) {
  struct Case {
    std::string port, rate;
    const char* third;
  };
  const Case cases[] = {
      {"7", "2400", "■ Port number out of range [1..4]!"},
      {"0", "2400", "■ Port number out of range [1..4]!"},
      {"2", "2400", "■ UART not responding!"},  // COM2 has nothing behind it
      {"1", "30", "■ Baud rate out of range [50..115200]!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port + " " + c.rate);
    // Clears the previous case's messages, which could otherwise satisfy the search below.
    platform::Con().ClrScr();
    drive_.Put("TWDOORS.DAT", DoorFile("Jane", c.rate, c.port));
    DoorRun run;
    EXPECT_EQ(Start(run, {}), 0);
    const std::string screen = Screen();
    EXPECT_NE(
        screen.find("■ Comm Port Number " + c.port + " is not responding!\n■ Halting!\n" + c.third),
        std::string::npos)
        << screen;
    EXPECT_EQ(caller_->Seen(), "");  // the caller is told nothing
  }
}

TEST_F(DoorStartTest, AFileHeldByAnotherNodeIsRetriedForTenSeconds) {
  drive_.Put("TWDOORS.DAT", DoorFile());
  uint16_t err = 0;
  const int held =
      testsupport::Coded(platform::dos::Open("TWDOORS.DAT", 0x12), &err);  // write, deny all
  ASSERT_GE(held, 0) << err;
  // The scripted clock closes the handle at 4000 ms while the door sleeps between tries, so a
  // later try succeeds and no real time passes.
  clock_.At(4000, [&] { testsupport::Coded(platform::dos::Close(held), &err); });
  DoorRun run;
  EXPECT_EQ(Start(run, {}), 0);
  EXPECT_FALSE(run.info.localMode);
  EXPECT_EQ(run.info.userName, "Jane Doe");
  EXPECT_GE(clock_.MonotonicMs(), 4000);

  const int still = testsupport::Coded(platform::dos::Open("TWDOORS.DAT", 0x12), &err);
  ASSERT_GE(still, 0);
  // The clock already stands past 4000 ms from the first run, so the second wait is measured from
  // here.
  const int64_t t0 = clock_.MonotonicMs();
  DoorRun second;
  EXPECT_EQ(Start(second, {}), 1);  // held throughout: nobody to serve
  EXPECT_GE(clock_.MonotonicMs() - t0, 10000);
  // The time limit is tested after each try, so the last 500 ms pause can run past ten seconds.
  // The upper bound allows for that but not for a second round of retries.
  EXPECT_LE(clock_.MonotonicMs() - t0, 11500);
  testsupport::Coded(platform::dos::Close(still), &err);
}

TEST_F(DoorStartTest, LinesLockedByAnotherNodeAreRetriedAndAFileStillLockedIsUnreadable) {
  drive_.Put("TWDOORS.DAT", DoorFile());
  uint16_t err = 0;
  // Deny none lets the door open the file, so the conflict comes from reading the locked bytes and
  // not from the open.
  const int other =
      testsupport::Coded(platform::dos::Open("TWDOORS.DAT", 0x42), &err);  // read/write, deny none
  ASSERT_GE(other, 0);
  // The last argument false locks the first ten bytes; true, as in the action below, unlocks them.
  ASSERT_TRUE(testsupport::Coded(platform::dos::LockRange(other, 0, 10, false), &err));
  clock_.At(3000, [&] { testsupport::Coded(platform::dos::LockRange(other, 0, 10, true), &err); });
  DoorRun run;
  EXPECT_EQ(Start(run, {}), 0);
  EXPECT_EQ(run.info.userName, "Jane Doe");
  EXPECT_GE(clock_.MonotonicMs(), 3000);

  ASSERT_TRUE(testsupport::Coded(platform::dos::LockRange(other, 0, 10, false), &err));
  const int64_t t0 = clock_.MonotonicMs();
  DoorRun held;
  EXPECT_EQ(Start(held, {}), 1);  // no caller can be served from a file that cannot be read
  EXPECT_GE(clock_.MonotonicMs() - t0, 10000);
  EXPECT_NE(Screen().find("A required .DAT file was not found!"), std::string::npos);
  // With the file still locked, /L decides: the run is local with the default name and level,
  // where a readable file would have overridden the switch.
  DoorRun local;
  EXPECT_EQ(Start(local, {"/L"}), 0);
  EXPECT_TRUE(local.info.localMode);
  EXPECT_EQ(local.info.userName, "LOCAL USAGE");
  EXPECT_EQ(local.info.securityLevel, 10);
  testsupport::Coded(platform::dos::Close(other), &err);
}

TEST_F(DoorStartTest, TheExitProcedureClearsTheStatusRowAndClosesTheFiles) {
  drive_.Put("TWDOORS.DAT", DoorFile());
  DoorRun run;
  EXPECT_EQ(Run([&] {
              StartDoor(run, {}, "TWGUESS.TOP");
              run.console.ShowStatusLine();
              EXPECT_NE(Row(25).find("User: Jane Doe"), std::string::npos);
              // Leaves the file open on purpose, so that the closed state checked after the run
              // can only come from the exit procedure.
              run.doorFile.Reset();
              // Ends the run from inside the body, so the clean-up is tested for a halt and not
              // just for a normal return.
              platform::Halt(0);
            }),
            0);
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(run.doorFile.mode, platform::TextFile::Mode::kClosed);
  // The cursor is left on the last row above the status line, with the colour back to light grey
  // on black (0x07).
  EXPECT_EQ(platform::Con().WhereY(), 24);
  EXPECT_EQ(platform::Con().TextAttr(), 0x07);
}

}  // namespace
}  // namespace doorkit
