// The sysop programs on a terminal of 80x24, the size most windows and ssh sessions open with:
// each one in a tmux pane of that size on a copy of the sample BBS, its screens and prompts on
// view, used with its keys and ended as on 25 rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/tmuxpane.h"

namespace stress {
namespace {

namespace fs = std::filesystem;

// One step: wait until every text is on the pane, then type the keys (tmux key names; empty:
// none).
struct Step {
  std::vector<std::string> texts;
  std::string keys;
};

struct Program {
  const char* name;
  const char* binary;   // below the build directory
  const char* startIn;  // below the BBS directory
  std::vector<Step> steps;
};

class SmallTerminalTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    bbs_ =
        fs::temp_directory_path() / ("tw80x24." + std::to_string(getpid()) + "." + GetParam().name);
    fs::remove_all(bbs_);
    fs::copy(TW_SAMPLE_DIR, bbs_, fs::copy_options::recursive);
  }
  void TearDown() override {
    pane_.reset();  // the program ends before its directory goes
    std::error_code ec;
    fs::remove_all(bbs_, ec);
  }
  fs::path bbs_;
  std::unique_ptr<testsupport::TmuxPane> pane_;
};

TEST_P(SmallTerminalTest, ScreensPromptsAndTheEnd) {
  const Program& p = GetParam();
  const std::string program = std::string(TW_BINARY_DIR) + "/" + p.binary;
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  pane_ = std::make_unique<testsupport::TmuxPane>(
      std::string("tw80x24") + p.name,
      "cd " + testsupport::ShellQuoted((bbs_ / p.startIn).string()) +
          " && TWDRIVES=C=" + testsupport::ShellQuoted(bbs_.string()) + " " +
          testsupport::ShellQuoted(program) + "; echo ENDED $?; sleep 600",
      testsupport::PaneOptions{.cols = 80, .rows = 24});
  EXPECT_EQ(pane_->Tmux("display -p '#{pane_height}'"), "24\n");
  for (const Step& step : p.steps) {
    for (const std::string& text : step.texts)
      ASSERT_TRUE(pane_->WaitForText(text)) << "no \"" << text << "\" on\n" << pane_->Screen();
    if (!step.keys.empty()) pane_->Keys(step.keys);
  }
  ASSERT_TRUE(pane_->WaitForText("ENDED ")) << pane_->Screen();
  EXPECT_NE(pane_->Screen().find("ENDED 0"), std::string::npos) << pane_->Screen();
  EXPECT_EQ(pane_->Screen().find("Please enlarge"), std::string::npos) << pane_->Screen();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SmallTerminalTest,
    ::testing::Values(
        Program{"twnodcfg",
                "nodecfg/twnodcfg",
                ".",
                {{{">>>>>>>>>>  MAIN MENU <<<<<<<<<<<", "ENTER COMMAND - [D T M F C Q]?"}, "T"},
                 {{"[ Toggle Switches ]", "<I> Color Monitor",
                   "ENTER COMMAND - [A B C D E F G H I Q]?"},
                  "Q"},
                 {{"<C>................ Change Values"}, "Q"}}},
        Program{"twsyscfg",
                "syscfg/twsyscfg",
                "WORK",
                {{{">>>>>>>>  MAIN MENU <<<<<<<<", "<T>... Toggle Switches",
                   "ENTER COMMAND - [D N S T Q]?"},
                  "Q"}}},
        Program{"mktwmenu",
                "menumaker/mktwmenu",
                ".",
                {{{"Make menus for what security level [ESC To Quit]?"}, "1 0 Enter"},
                 {{"<C>=CLR Menus", "<A>=All Menus  <Q>=Quit"}, "C"},
                 {{"<D>oor Menu Only", "<O>rder Menu Only"}, "A"},
                 {{"Create Sysop Display File Menu for security level 10? [Y/n]"}, "y"},
                 {{"Finished!"}, ""},
                 {{"Make menus for what security level [ESC To Quit]?"}, "Escape"}}},
        Program{"mktwfbbs",
                "filelist/mktwfbbs",
                ".",
                {{{"- M A K E   T W F I L E S . B B S  -",
                   "Enter File Area Number, < ENTER > to list, <Q>uit?"},
                  "Enter"},
                 {{">>>>>>> TARNWICK FILE AREAS <<<<<<<", "\"Games\"",
                   "<S>top, < ENTER > to continue..."},
                  "Enter"},
                 {{"Enter File Area Number, < ENTER > to list, <Q>uit?"}, "q Enter"}}},
        Program{
            "twhelp",
            "helpmaint/twhelp",
            ".",
            {{{"<C>hange Help Record", "Enter Selection:"}, "C"},
             {{"Revise which record:"}, "2 Enter"},
             {{"Enter 6 lines", "1: Ends your call."}, "N e w Enter Enter Enter Enter Enter Enter"},
             {{"News your call.", "Enter Selection:"}, "Q"}}}),
    [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stress
