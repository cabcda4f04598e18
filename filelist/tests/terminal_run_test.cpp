// One whole run of the real program in a real terminal (a tmux pane of 80x25): two areas, the
// first appended with descriptions from FILE_ID.DIZ and then checked with a purge, the second
// created with a typed description.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "listertest.h"

namespace filelist {
namespace {

const std::string kProgram = std::string(TW_BINARY_DIR) + "/filelist/mktwfbbs";

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class TerminalRunTest : public ListerTest {
 public:
  void TearDown() override {
    Tmux("kill-server");
    ListerTest::TearDown();
  }
  std::string Tmux(const std::string& args) const {
    return Capture("tmux -u -L " + sock_ + " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Tmux("capture-pane -p"); }
  // Waits (generously: the machine may be busy) for a text on the screen.
  bool WaitForText(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
  // Waits for the prompt, then types the keys.
  void Answer(const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(WaitForText(prompt)) << "no \"" << prompt << "\" on\n" << Screen();
    Tmux("send-keys " + keys);
  }
  std::string sock_ = "mktwfbbs" + std::to_string(getpid());
};

TEST_F(TerminalRunTest, TwoAreasWithCheckAndPurge) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << kProgram;
  PutAreas({{"Games", "C:\\FILES\\GAMES"}, {"Text files", "C:\\FILES\\TEXT"}});
  PutSized("FILES/GAMES/OLD.ZIP", 12);
  Zip("FILES/GAMES/NEW.ZIP", {{"FILE_ID.DIZ", "New game of the month\r\n"}});
  PutSized("FILES/TEXT/B.TXT", 12);
  const std::string old = "OLD.ZIP         0,012  07-03-92  An old game";
  const std::string gone = "GONE.ZIP        0,012  07-03-92  Deleted meanwhile";
  Put("FILES/GAMES/TWFILES.BBS", ListingWith({old, gone}));

  Tmux("-f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 \"cd '" + dir_.string() +
       "' && TWDRIVES=C='" + dir_.string() + "' '" + kProgram + "'; echo ENDED $?; sleep 600\"");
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
  Tmux("send-keys Enter");
  Answer("Do another? [y/n]?", "N");
  ASSERT_TRUE(WaitForText("ENDED 0")) << Screen();
  EXPECT_NE(Screen().find("MAKE TWFILES.BBS - Version 2.2"), std::string::npos);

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
