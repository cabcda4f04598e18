// Several maintainers on one help file at once: every add lands, and a change made on another
// node while the sysop edits is kept.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "helpmaint/helpfile.h"
#include "helpmaint/tests/help_fixture.h"
#include "platform/console/console.h"

extern char** environ;

namespace helpmaint {
namespace {

using testing::Numbered;
using testing::Record;

const std::string kAdder = std::string(TW_BINARY_DIR) + "/helpmaint/hlpadder";

class HelpConcurrencyTest : public testing::HelpTest {
 protected:
  // Starts procs adders at the same moment, each adding `each` records (to at most limit records
  // in the file, when given); returns their exit codes.
  std::vector<int> RunAdders(int procs, int each, int limit = 0) {
    std::vector<int> codes;
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], 0);
    posix_spawn_file_actions_addclose(&actions, go[1]);
    std::vector<pid_t> pids;
    const std::string count = std::to_string(each), most = std::to_string(limit);
    for (int p = 0; p < procs; ++p) {
      const std::string name = "node" + std::to_string(p);
      std::vector<char*> argv = {const_cast<char*>(kAdder.c_str()),
                                 const_cast<char*>(dir().c_str()), const_cast<char*>(name.c_str()),
                                 const_cast<char*>(count.c_str())};
      if (limit > 0) argv.push_back(const_cast<char*>(most.c_str()));
      argv.push_back(nullptr);
      pid_t pid = -1;
      EXPECT_EQ(posix_spawn(&pid, kAdder.c_str(), &actions, nullptr, argv.data(), environ), 0);
      if (pid > 0) pids.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(go[0]);
    close(go[1]);  // all of them start adding now
    for (pid_t pid : pids) {
      int status = 0;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status);
    }
    return codes;
  }
};

TEST_F(HelpConcurrencyTest, AddsFromSeveralProcessesAtOnceAllLand) {
  constexpr int kProcs = 4, kEach = 150;
  WriteFile(Numbered(1));
  for (const int code : RunAdders(kProcs, kEach)) EXPECT_EQ(code, 0);
  const std::vector<HelpRecord> recs = FileRecords();
  EXPECT_EQ(FileBytes().size() % sizeof(HelpRecord), 0u);
  ASSERT_EQ(recs.size(), 1u + kProcs * kEach);
  EXPECT_EQ(LineText(recs[0].line1), "Text of record 1");
  std::set<std::string> seen;
  for (size_t i = 1; i < recs.size(); ++i) seen.insert(LineText(recs[i].line1));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kEach));
}

TEST_F(HelpConcurrencyTest, ChangeMadeOnAnotherNodeDuringAnEditIsKept) {
  const std::vector<HelpRecord> before = {Record({"a1"}), Record({"b1", "b2"})};
  const std::vector<HelpRecord> other = {Record({"a1"}), Record({"changed on node 2"})};
  WriteFile(before);
  // The file is replaced once the editor's prompt is on the screen, so the edit began on the old
  // record and ends on a changed one.
  WhenShown("Enter 6 lines", [&] { WriteFile(other); });
  // End and X turn "b1" into "b1X", and six Enters pass the six lines, so the program really tries
  // to save.
  Keys("C2\r" + testing::Ext(platform::key::kEnd) + "X\r\r\r\r\r\r");
  EXPECT_EQ(Run(), 0);
  const std::vector<HelpRecord> recs = FileRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(LineText(recs[1].line1), "changed on node 2");
  // The old second line "b2" must not come back: the other node's record is kept whole, not merged
  // with the edit.
  EXPECT_EQ(LineText(recs[1].line2), "");
  EXPECT_EQ(EndRow(25), "Record 2 was changed on another node meanwhile: that text is kept.");
  EXPECT_EQ(EndRow(13), "changed on node 2");  // the stored record is what is shown
  EXPECT_GE(bells(), 1);
}

// The count is taken again under the writers' lock: an add that another node's add has made the
// 56th is refused, and the text typed for it stays out of the file.
TEST_F(HelpConcurrencyTest, AddThatAnotherNodeFilledTheFileBeforeIsRefused) {
  WriteFile(Numbered(54));
  WhenShown("Enter 6 lines", [&] { WriteFile(Numbered(55)); });  // node B adds the 55th
  Keys("Atyped on node A\r\r\r\r\r\r");
  EXPECT_EQ(Run(), 0);
  const std::vector<HelpRecord> recs = FileRecords();
  EXPECT_EQ(FileBytes().size(), sizeof(HelpRecord) * kMaxHelpRecords);
  ASSERT_EQ(recs.size(), 55u);
  EXPECT_EQ(LineText(recs[54].line1), "Text of record 55");  // B's record, not A's text
  EXPECT_EQ(EndRow(25), "Record 55 was not added: another node added the 55th record meanwhile.");
  EXPECT_EQ(EndScreen().find("Add another help record?"), std::string::npos);
  EXPECT_EQ(EndRow(11), "Record Number [54 of 55]  - \"Shuffle Files\"");
  EXPECT_GE(bells(), 1);
}

// Twenty adds from as many processes at once, onto a file of 50 records: five land, the others
// are refused, and the file never holds more than the maximum.
TEST_F(HelpConcurrencyTest, ConcurrentAddsNeverPassTheMaximum) {
  constexpr int kProcs = 20;
  WriteFile(Numbered(50));
  int landed = 0, refused = 0;
  for (const int code : RunAdders(kProcs, 1, kMaxHelpRecords)) {
    if (code == 0) ++landed;
    if (code == 3) ++refused;
  }
  EXPECT_EQ(landed, kMaxHelpRecords - 50);
  EXPECT_EQ(refused, kProcs - landed);
  EXPECT_EQ(FileBytes().size(), sizeof(HelpRecord) * kMaxHelpRecords);
}

}  // namespace
}  // namespace helpmaint
