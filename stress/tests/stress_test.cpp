// Editors, the help maintainer and the menu maker on one copy of the sample BBS at once, each a
// real process fed from a script, a third of them killed at a random moment. Afterwards every file
// is whole and every change of a run that ended is there (or a later, killed run's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/noderecord.h"
#include "bbsdata/systemrecord.h"
#include "helpmaint/helprecord.h"
#include "stress/tests/processes.h"

namespace stress {
namespace {

namespace fs = std::filesystem;

const std::string kBin = TW_BINARY_DIR;
const std::string kNodeEditor = kBin + "/nodecfg/twnodcfg";
const std::string kSysEditor = kBin + "/syscfg/twsyscfg";
// Where the system editor starts: the node's work files directory, which holds "TWSYSTEM.DAT".
const char* const kSystemDir = "WORK";
const std::string kHelp = kBin + "/helpmaint/twhelp";
const std::string kMenus = kBin + "/menumaker/mktwmenu";
// The menu maker's script: level 10, all renditions, all menus, yes to every question; the level
// prompt then takes what is left and the end of input ends the program.
const std::string kMenuScript = "10\rAA" + std::string(40, 'Y');

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A worker's history of one value: what each run set, and how it ended.
struct History {
  std::vector<std::pair<int, bool>> runs;  // value, ended well
  // The values the file may hold now: the last run that ended well, or any run after it.
  std::set<int> Allowed(int initial) const {
    std::set<int> ok = {initial};
    for (const auto& [value, well] : runs) {
      if (well) ok.clear();
      ok.insert(value);
    }
    return ok;
  }
};

class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/twstress-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::copy(TW_SAMPLE_DIR, root_ / "bbs", fs::copy_options::recursive);
    fs::copy(TW_SAMPLE_DIR, root_ / "ref", fs::copy_options::recursive);
    seed_ = std::random_device{}();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A worker: runs n times, each run from make(i), killed at random with the given chance. With
  // mayRefuse, exit code 1 is a refusal the program's rules allow (twsyscfg does not retry a
  // record another node holds locked): not a finished change, but no fault either. The runs start
  // in where below the BBS directory.
  void Worker(int n, double killChance, int killWithinMs, bool mayRefuse,
              const std::function<std::pair<std::vector<std::string>, std::string>(int)>& make,
              const std::function<void(int, const RunEnd&)>& done, const fs::path& where = {}) {
    std::mt19937 rng(seed_ + static_cast<unsigned>(workers_++));
    for (int i = 0; i < n; ++i) {
      const bool kill = std::uniform_real_distribution<>(0, 1)(rng) < killChance;
      const int after = std::uniform_int_distribution<>(0, killWithinMs)(rng);
      const auto [argv, input] = make(i);
      const RunEnd end = RunOnce(root_ / "bbs" / where, argv, input, kill ? after : -1);
      std::lock_guard<std::mutex> lock(mu_);
      if (end.hung) hung_.push_back(argv[0] + " " + std::to_string(i));
      const bool refused = mayRefuse && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 1;
      if (!end.killed && !end.hung && !EndedWell(end) && !refused)
        failed_.push_back(argv[0] + " run " + std::to_string(i) + " status " +
                          std::to_string(end.status));
      done(i, end);
    }
  }

  fs::path root_;
  unsigned seed_ = 0;
  int workers_ = 0;
  std::mutex mu_;
  std::vector<std::string> hung_, failed_;
};

TEST_F(StressTest, ProgramsOnOneBbsKilledAtRandomLeaveWholeFilesAndKeepFinishedChanges) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  // The menus as a run alone makes them.
  ASSERT_TRUE(EndedWell(RunOnce(root_ / "ref", {kMenus}, kMenuScript, -1)));
  std::map<std::string, std::string> refMenus;
  for (const auto& e : fs::directory_iterator(root_ / "ref" / "DISPLAY"))
    if (!fs::exists(fs::path(TW_SAMPLE_DIR) / "DISPLAY" / e.path().filename()))
      refMenus[e.path().filename().string()] = ReadFile(e.path());
  ASSERT_EQ(refMenus.size(), 18u);

  const bbsdata::NodeRecord node0([&] {
    bbsdata::NodeRecord::Image img{};
    const std::string b = ReadFile(root_ / "bbs" / "TWNODE.DAT");
    std::copy(b.begin(), b.end(), img.begin());
    return img;
  }());
  const std::string sys0 = ReadFile(root_ / "bbs" / kSystemDir / "TWSYSTEM.DAT");
  const std::string help0 = ReadFile(root_ / "bbs" / "TARNWICK.HLP");
  const bbsdata::SystemRecord::Image sysImg0 = [&] {
    bbsdata::SystemRecord::Image img{};
    std::copy(sys0.begin(), sys0.end(), img.begin());
    return img;
  }();
  const bbsdata::SystemRecord sysRec0(sysImg0);

  History minBaud, nodeNumber, timeLimit, logons;
  std::map<std::string, bool> helpAdds;  // text of each add, and whether its run ended well
  int menuRunsWell = 0;
  std::vector<std::thread> threads;
  // Two runs of the node editor at once: one by switches, one through its menus.
  threads.emplace_back([&] {
    Worker(
        30, 0.3, 6, false,
        [&](int i) {
          return std::make_pair(
              std::vector<std::string>{kNodeEditor, "/B" + std::to_string(3000 + i)},
              std::string());
        },
        [&](int i, const RunEnd& e) {
          minBaud.runs.push_back({3000 + i, EndedWell(e)});
        });
  });
  threads.emplace_back([&] {
    Worker(
        30, 0.3, 6, false,
        [&](int i) {
          return std::make_pair(std::vector<std::string>{kNodeEditor},
                                "CN" + std::to_string(100 + i) + "\ryQQ");
        },
        [&](int i, const RunEnd& e) {
          nodeNumber.runs.push_back({100 + i, EndedWell(e)});
        });
  });
  // Two of the system editor, each on its own field.
  threads.emplace_back([&] {
    Worker(
        30, 0.3, 6, true,
        [&](int i) {
          return std::make_pair(
              std::vector<std::string>{kSysEditor, "/T" + std::to_string(200 + i)}, std::string());
        },
        [&](int i, const RunEnd& e) {
          timeLimit.runs.push_back({200 + i, EndedWell(e)});
        },
        kSystemDir);
  });
  threads.emplace_back([&] {
    Worker(
        30, 0.3, 6, true,
        [&](int i) {
          return std::make_pair(std::vector<std::string>{kSysEditor, "/O" + std::to_string(10 + i)},
                                std::string());
        },
        [&](int i, const RunEnd& e) {
          logons.runs.push_back({10 + i, EndedWell(e)});
        },
        kSystemDir);
  });
  // Two help maintainers adding a record each run.
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      Worker(
          12, 0.3, 8, false,
          [&, w](int i) {
            const std::string text =
                "added by maintainer " + std::to_string(w) + " run " + std::to_string(i);
            return std::make_pair(std::vector<std::string>{kHelp}, " A" + text + "\r\r\r\r\r\rnQ");
          },
          [&, w](int i, const RunEnd& e) {
            helpAdds["added by maintainer " + std::to_string(w) + " run " + std::to_string(i)] =
                EndedWell(e);
          });
    });
  }
  // The menu maker, whose runs each wait two seconds at "Finished!".
  threads.emplace_back([&] {
    Worker(
        4, 0.5, 12, false,
        [&](int) { return std::make_pair(std::vector<std::string>{kMenus}, kMenuScript); },
        [&](int, const RunEnd& e) { menuRunsWell += EndedWell(e); });
  });
  for (std::thread& t : threads) t.join();

  EXPECT_TRUE(hung_.empty()) << ::testing::PrintToString(hung_);
  EXPECT_TRUE(failed_.empty()) << ::testing::PrintToString(failed_);

  // The node record: whole, each worker's field as a finished (or later) run left it, all else
  // as it was.
  const std::string nodeBytes = ReadFile(root_ / "bbs" / "TWNODE.DAT");
  ASSERT_EQ(nodeBytes.size(), 256u);
  bbsdata::NodeRecord::Image img{};
  std::copy(nodeBytes.begin(), nodeBytes.end(), img.begin());
  bbsdata::NodeRecord node(img);
  EXPECT_TRUE(minBaud.Allowed(node0.minBaudRate()).count(node.minBaudRate())) << node.minBaudRate();
  EXPECT_TRUE(nodeNumber.Allowed(node0.nodeNumber()).count(node.nodeNumber()))
      << +node.nodeNumber();
  node.setMinBaudRate(node0.minBaudRate());
  node.setNodeNumber(node0.nodeNumber());
  EXPECT_EQ(node, node0);

  const std::string sysBytes = ReadFile(root_ / "bbs" / kSystemDir / "TWSYSTEM.DAT");
  ASSERT_EQ(sysBytes.size(), 256u);
  bbsdata::SystemRecord::Image simg{};
  std::copy(sysBytes.begin(), sysBytes.end(), simg.begin());
  bbsdata::SystemRecord sys(simg);
  EXPECT_TRUE(timeLimit.Allowed(sysRec0.U16(bbsdata::sysfield::kDailyTimeLimit.offset))
                  .count(sys.U16(bbsdata::sysfield::kDailyTimeLimit.offset)));
  EXPECT_TRUE(logons.Allowed(sysRec0.U16(bbsdata::sysfield::kDailyLogonLimit.offset))
                  .count(sys.U16(bbsdata::sysfield::kDailyLogonLimit.offset)));
  sys.SetU16(bbsdata::sysfield::kDailyTimeLimit.offset,
             sysRec0.U16(bbsdata::sysfield::kDailyTimeLimit.offset));
  sys.SetU16(bbsdata::sysfield::kDailyLogonLimit.offset,
             sysRec0.U16(bbsdata::sysfield::kDailyLogonLimit.offset));
  EXPECT_EQ(sys, sysRec0);

  // The help file: the old records as they were, then whole records each added once; every add
  // of a finished run among them.
  const std::string help = ReadFile(root_ / "bbs" / "TARNWICK.HLP");
  ASSERT_EQ(help.size() % helpmaint::kHelpRecordSize, 0u);
  EXPECT_EQ(help.substr(0, help0.size()), help0);
  std::set<std::string> added;
  for (size_t at = help0.size(); at < help.size(); at += helpmaint::kHelpRecordSize) {
    helpmaint::HelpRecord rec;
    std::memcpy(&rec, help.data() + at, sizeof rec);
    const std::string text = helpmaint::LineText(rec.line1);
    EXPECT_TRUE(helpAdds.count(text)) << "a record no run added: " << text;
    EXPECT_TRUE(added.insert(text).second) << "added twice: " << text;
    for (int n = 2; n <= 6; ++n) EXPECT_EQ(helpmaint::LineText(helpmaint::LineOf(rec, n)), "");
  }
  for (const auto& [text, well] : helpAdds)
    EXPECT_TRUE(!well || added.count(text)) << "lost: " << text;

  // The menus: each one there is the whole menu; after a finished run, all of them are there.
  std::set<std::string> menus;
  for (const auto& e : fs::directory_iterator(root_ / "bbs" / "DISPLAY")) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".$$$")) continue;  // left by a killed run, never shown by the BBS
    if (fs::exists(fs::path(TW_SAMPLE_DIR) / "DISPLAY" / name)) continue;
    ASSERT_TRUE(refMenus.count(name)) << name;
    EXPECT_EQ(ReadFile(e.path()), refMenus[name]) << name;
    menus.insert(name);
  }
  EXPECT_TRUE(menuRunsWell == 0 || menus.size() == refMenus.size()) << menus.size();
}

}  // namespace
}  // namespace stress
