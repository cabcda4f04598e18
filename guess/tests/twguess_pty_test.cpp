// twguess as a real process, with a caller on a pseudo-terminal: the test holds the pair's
// master side (typing, reading what the door sends, dropping the line) and the door's COM1 is
// the other side. The door's local screen is a tmux pane of 80x25, read back. Real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "guess/tests/gamecaller.h"
#include "testsupport/farend.h"
#include "testsupport/scratchdrive.h"
#include "testsupport/tmuxpane.h"

namespace {

const std::string kDoor = TW_BINARY_DIR "/guess/twguess";

// The sysop's screen: a tmux pane running the door, which leaves its exit code in the file rc.
class LocalScreen : public testsupport::TmuxPane {
 public:
  LocalScreen(const std::string& dir, const std::string& com1)
      : TmuxPane("twguess", "cd " + dir + " && TWDRIVES=C=" + dir + " TWCOM1=" + com1 + " " +
                                kDoor + "; echo $? > " + dir + "/rc.tmp; mv " + dir + "/rc.tmp " +
                                dir + "/rc; exec sleep 600"),
        dir_(dir) {}
  // The door's exit code, or -1 while it runs on (waits up to the patience).
  int ExitCode() const {
    std::string rc;
    WaitFor([&] { return !(rc = testsupport::ReadText(dir_ + "/rc")).empty(); });
    return rc.empty() ? -1 : std::atoi(rc.c_str());
  }

 private:
  std::string dir_;
};

class TwguessPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(kDoor.c_str(), X_OK), 0) << kDoor;
    ASSERT_TRUE(drive_.ok());
    ASSERT_FALSE(caller_.path().empty());
    drive_.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());
    screen_ = std::make_unique<LocalScreen>(drive_.dir(), caller_.path());
    ASSERT_TRUE(caller_.Expect("Press your ENTER key to continue ")) << caller_.seen();
    caller_.Type("\r");
  }

  testsupport::ScratchDrive drive_;
  testsupport::PtyCaller caller_;
  std::unique_ptr<LocalScreen> screen_;
};

TEST_F(TwguessPtyTest, AGameWonByBisectingEntersTheTopTenOnBothScreens) {
  const int tries = guess::PlayByHalving(caller_);
  ASSERT_GT(tries, 0) << caller_.seen();
  // The local screen shows the same text, with the caller's status line on row 25.
  ASSERT_TRUE(screen_->WaitForText("You guessed it in " + std::to_string(tries) + " tries!"));
  const std::string status = screen_->Row(25);
  EXPECT_EQ(status.substr(0, 14), "User: Jane Doe") << status;
  EXPECT_NE(status.find("Security: 50"), std::string::npos) << status;
  EXPECT_NE(status.find("Baud: 38400"), std::string::npos) << status;

  ASSERT_TRUE(caller_.Expect("Another? [y/n] "));
  caller_.Type("n");
  ASSERT_TRUE(caller_.Expect("CONGRATULATIONS... You have entered the TOP TEN WINNERS!"));
  char entry[64];
  std::snprintf(entry, sizeof entry, "%3d Tries%s", tries, std::string(28, '.').c_str());
  ASSERT_TRUE(caller_.Expect(std::string(entry) + "JANE DOE\r\n")) << caller_.seen();
  ASSERT_TRUE(caller_.Expect("Press your ENTER key to continue "));
  caller_.Type("\r");
  ASSERT_TRUE(caller_.Expect("Returning to TARNWICK, please stand by...\r\n"));
  EXPECT_EQ(screen_->ExitCode(), 0);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP").substr(0, 47), std::string(entry) + "JANE DOE\r\n");
}

TEST_F(TwguessPtyTest, ShiftF1MidGameSendsTheCallerBackWithExitCodeOne) {
  ASSERT_TRUE(caller_.Expect("Enter guess: "));
  caller_.Type("12");
  ASSERT_TRUE(screen_->WaitForText("Enter guess: 12"));
  screen_->Keys("S-F1");
  ASSERT_TRUE(caller_.Expect("\r\n\r\nYour Sysop is returning you to TARNWICK!\r\n"))
      << caller_.seen();
  EXPECT_EQ(screen_->ExitCode(), 1);
}

TEST_F(TwguessPtyTest, ACallerWhoHangsUpMidGameEndsTheDoorWithZero) {
  ASSERT_TRUE(caller_.Expect("Enter guess: "));
  caller_.Type("5");
  ASSERT_TRUE(screen_->WaitForText("Enter guess: 5"));
  caller_.Hang();
  EXPECT_EQ(screen_->ExitCode(), 0);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "");  // nothing entered
}

}  // namespace
