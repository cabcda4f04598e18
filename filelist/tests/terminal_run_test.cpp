// One whole run of the real program in a real terminal (a tmux pane of 80x25): two areas, the
// first appended with descriptions from FILE_ID.DIZ and then checked with a purge, the second
// created with a typed description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "listertest.h"
#include "testsupport/tmuxpane.h"

namespace filelist {
namespace {

const std::string kProgram = std::string(TW_BINARY_DIR) + "/filelist/mktwfbbs";

class TerminalRunTest : public ListerTest {
 public:
  void TearDown() override {
    pane_.reset();  // the program ends before its directory goes
    ListerTest::TearDown();
  }
  // Runs the program in the pane; the pane shows "ENDED" and its exit code when it ends.
  void Start() {
    pane_.emplace("mktwfbbs", "cd " + testsupport::ShellQuoted(dir_.string()) +
                                  " && TWDRIVES=C=" + testsupport::ShellQuoted(dir_.string()) +
                                  " " + testsupport::ShellQuoted(kProgram) +
                                  "; echo ENDED $?; sleep 600");
  }
  // Waits for the prompt, then types the keys.
  void Answer(const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(pane_->WaitForText(prompt)) << "no \"" << prompt << "\" on\n" << pane_->Screen();
    pane_->Keys(keys);
  }
  std::optional<testsupport::TmuxPane> pane_;
};

TEST_F(TerminalRunTest, TwoAreasWithCheckAndPurge) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << kProgram;
  PutAreas({{"Games", "C:\\FILES\\GAMES"}, {"Text files", "C:\\FILES\\TEXT"}});
  PutSized("FILES/GAMES/OLD.ZIP", 12);
  Zip("FILES/GAMES/NEW.ZIP", {{"FILE_ID.DIZ", "New game of the month\r\n"}});
  PutSized("FILES/TEXT/B.TXT", 12);
  const std::string old = "OLD.ZIP         0,012  07-03-92  An old game";
  const std::string gone = "GONE.ZIP        0,012  07-03-92  Deleted meanwhile";
  Put("FILES/GAMES/TWFILES.BBS", ListingWith({old, gone}));

  Start();
  Answer("<Q>uit?", "1 Enter");
  Answer("<F>... File Date", "T");
  Answer("Enter Command:", "A");
  Answer("Utilize FILE_ID.DIZ", "Y");
  Answer("Automatically add", "Y");
  Answer("check files against listing? [y/n]?", "Y");
  Answer("GONE.ZIP not found! Purge from list? [y/n]", "Y");
  Answer("Do another? [y/n]?", "Y");
  Answer("<Q>uit?", "2 Enter");
  Answer("<F>... File Date", "F");
  Answer("Utilize FILE_ID.DIZ", "N");
  Answer("Do you wish to add B.TXT? [y/n]", "Y");
  Answer("Please enter a description for B.TXT.", "-l 'A plain text file'");
  pane_->Keys("Enter");
  Answer("Do another? [y/n]?", "N");
  ASSERT_TRUE(pane_->WaitForText("ENDED 0")) << pane_->Screen();
  EXPECT_NE(pane_->Screen().find("MAKE TWFILES.BBS - Version 2.2"), std::string::npos);

  const int64_t size =
      static_cast<int64_t>(std::filesystem::file_size(Host("FILES/GAMES/NEW.ZIP")));
  const auto today = [] {
    const std::time_t t = std::time(nullptr);
    const std::tm* tm = std::localtime(&t);
    return FormatDate(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
  }();
  EXPECT_EQ(Get("FILES/GAMES/TWFILES.BBS"),
            ListingWith({old, EntryLineStart("NEW.ZIP", size, today) + "New game of the month"}));
  EXPECT_EQ(Get("FILES/TEXT/TWFILES.BBS"),
            ListingWith({"B.TXT           0,012  07-03-92  A plain text file"}));
}

}  // namespace
}  // namespace filelist
