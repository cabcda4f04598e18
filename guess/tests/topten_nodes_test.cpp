// Several nodes entering games into one "TWGUESS.TOP" at the same moment, as separate processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "guess/topten.h"
#include "testsupport/scratchdrive.h"

// Each round starts six saver processes with three games each on their command lines, all naming
// the same fresh scratch directory. Their standard inputs are pipes that stay silent until the
// last process is spawned, and then each gets a "go" line. Once all have exited with 0, the file
// must equal the ten lowest scores of the 18 entered.
extern char** environ;

namespace guess {
namespace {

const std::string kSaver = TW_BINARY_DIR "/guess/topten_saver";

struct Node {
  pid_t pid = -1;
  int toChild = -1;
};

Node StartNode(const std::string& dir, const std::vector<std::pair<std::string, int>>& games) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> args = {kSaver, dir};
  for (const auto& [name, score] : games) {
    args.push_back(name);
    args.push_back(std::to_string(score));
  }
  std::vector<char*> argv;
  // The pointers reach into the strings of args, so args must be complete here: another push_back
  // could move the strings and leave argv dangling.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  Node n;
  if (posix_spawn(&n.pid, kSaver.c_str(), &fa, nullptr, argv.data(), environ) != 0) n.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  // The child reads from its own copy of this end, so the parent keeps the write end alone.
  close(fds[0]);
  n.toChild = fds[1];
  return n;
}

TEST(TopTenNodes, EveryQualifyingEntryOfNodesSavingAtOnceIsKept) {
  ASSERT_EQ(access(kSaver.c_str(), X_OK), 0) << kSaver;
  std::mt19937 rng(20261220);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    testsupport::ScratchDrive drive;
    ASSERT_TRUE(drive.ok());
    // Distinct scores, so the list they must give is known whatever the order of the saves.
    std::vector<int> scores(99);
    // Only 18 of the 99 shuffled scores are used, the last at index 5 * 3 + 2 = 17.
    for (int i = 0; i < 99; ++i) scores[i] = i + 1;
    std::shuffle(scores.begin(), scores.end(), rng);
    constexpr int kNodes = 6, kGames = 3;
    std::vector<Node> nodes;
    std::vector<std::pair<int, std::string>> all;
    for (int n = 0; n < kNodes; ++n) {
      std::vector<std::pair<std::string, int>> games;
      for (int g = 0; g < kGames; ++g) {
        const int score = scores[n * kGames + g];
        const std::string name = "NODE" + std::to_string(n) + "GAME" + std::to_string(g);
        games.emplace_back(name, score);
        all.emplace_back(score, MakeEntry(score, name).text);
      }
      nodes.push_back(StartNode(drive.dir(), games));
      ASSERT_GT(nodes.back().pid, 0);
    }
    for (Node& n : nodes) {
      [[maybe_unused]] ssize_t w = write(n.toChild, "go\n", 3);
      close(n.toChild);
    }
    for (Node& n : nodes) {
      int status = 0;
      ASSERT_EQ(waitpid(n.pid, &status, 0), n.pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Pairs sort by score first, and as no two scores are equal the text never decides.
    std::sort(all.begin(), all.end());
    std::string want;
    for (int i = 0; i < kTopEntries; ++i) want += all[i].second + "\r\n";
    EXPECT_EQ(drive.Get("TWGUESS.TOP"), want);
  }
}

// Nodes killed at random moments while they save, then one node that saves normally: the list
// is whole every time and nothing else is left in the directory.
TEST(TopTenNodes, SaversKilledWhileSavingLeaveAWholeListAndNothingElse) {
  ASSERT_EQ(access(kSaver.c_str(), X_OK), 0) << kSaver;
  testsupport::ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  std::mt19937 rng(20270101);
  std::vector<std::pair<std::string, int>> games;
  // Their best game is two tries, so the survivor's one try comes first however far the killed
  // nodes got before they were killed.
  for (int g = 0; g < 200; ++g) games.emplace_back("KILLED" + std::to_string(g), 201 - g);
  for (int round = 0; round < 20; ++round) {
    std::vector<Node> nodes = {StartNode(drive.dir(), games), StartNode(drive.dir(), games)};
    for (Node& n : nodes) {
      ASSERT_GT(n.pid, 0);
      [[maybe_unused]] ssize_t w = write(n.toChild, "go\n", 3);
      close(n.toChild);
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(rng));
    for (Node& n : nodes) kill(n.pid, SIGKILL);
    for (Node& n : nodes) waitpid(n.pid, nullptr, 0);
    const size_t size = drive.Get("TWGUESS.TOP").size();
    EXPECT_TRUE(size == 0 || size == kTopEntries * (kEntryWidth + 2)) << size;
  }
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(1, "survivor")), SaveResult::kSaved);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(drive.dir()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"TWGUESS.TOP"});
  EXPECT_EQ(ParseTopFile(drive.Get("TWGUESS.TOP"))[0].text, MakeEntry(1, "survivor").text);
}

}  // namespace
}  // namespace guess
