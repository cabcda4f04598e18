// Real processes on the real clock: another process holds "TWNODE.DAT" with all access denied
// while the editor runs, and the program itself run from a script with no terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "nodecfg/tests/nodetest.h"
#include "platform/runtime.h"
#include "testsupport/fdread.h"

namespace nodecfg {
namespace {

const std::string kHolder = std::string(TW_BINARY_DIR) + "/nodecfg/holdnodefile";
const std::string kProgram = std::string(TW_BINARY_DIR) + "/nodecfg/twnodcfg";

struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Starts a program with the given arguments and extra environment; its standard input is the
// read end of a pipe that gets input and is then closed.
Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);
  return {pid, out[0]};
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TwoProcesses : public NodeEditorTest {
 protected:
  ~TwoProcesses() override {
    if (holder_.pid > 0) {
      kill(holder_.pid, SIGKILL);
      Wait(holder_.pid);
    }
    if (holder_.out >= 0) close(holder_.out);
  }
  // Starts the other process and waits until it holds the file.
  void HoldFor(int seconds) {
    holder_ = Start({kHolder, drive_.dir(), "TWNODE.DAT", std::to_string(seconds)}, {}, "");
    ASSERT_GT(holder_.pid, 0);
    const std::string line =
        testsupport::ReadUntilText(holder_.out, "held\n", std::chrono::seconds(30));
    ASSERT_NE(line.find("held\n"), std::string::npos) << "the holder did not take the file";
    platform::SetClock(nullptr);  // from here on the real clock
  }
  Child holder_;
};

TEST_F(TwoProcesses, TheEditorWaitsForTheOtherProcessAndSucceeds) {
  PutFile(ImageBytes(SampleRecord()));
  const auto spawned = std::chrono::steady_clock::now();
  HoldFor(3);
  int status = 0;
  ASSERT_EQ(waitpid(holder_.pid, &status, WNOHANG), 0) << "the holder is gone already";
  EXPECT_EQ(Run({"/C+"}), 0);
  // The holder lets go no earlier than 3 seconds after it was started, and the editor, started
  // while it held the file, can only have written after that.
  EXPECT_GE(std::chrono::steady_clock::now() - spawned, std::chrono::seconds(3));
  NodeRecord want = SampleRecord();
  want.SetU8(nodefield::kPagePrompt.offset, 1);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
  EXPECT_EQ(Wait(holder_.pid), 0);
  holder_.pid = -1;
}

TEST_F(TwoProcesses, HeldLongerThanTenSecondsIsAReadErrorAndTheFileStays) {
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  HoldFor(60);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"/C+"}), 1);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_EQ(Row(1), "An error has occurred reading TWNODE.DAT!");
  EXPECT_EQ(Row(2), "Operation Halting!!!");
  EXPECT_EQ(FileBytes(), before);
  // A sharing conflict has no host reason.
  EXPECT_EQ(platform::TakeEndLines(),
            std::vector<std::string>{"error opening C:\\TWNODE.DAT (" +
                                     Host("TWNODE.DAT").string() + "): held by another program"});
}

TEST_F(NodeEditorTest, ScriptRunWithoutATerminal) {
  // No file: the question is answered from standard input; then the switches.
  const std::vector<std::string> env = {"TWDRIVES=C=" + drive_.dir()};
  Child c = Start({kProgram, "/b2400", "/U1.25", "/junk"}, env, "y");
  ASSERT_GT(c.pid, 0);
  const std::string out = testsupport::ReadToEnd(c.out, std::chrono::seconds(60));
  close(c.out);
  EXPECT_EQ(Wait(c.pid), 0);
  EXPECT_NE(out.find("TWNODE.DAT not found!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Do you wish to create one? [y/N] Yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("■ Minimum Baud Rate Required Changed To 2400!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("■ Setting Upload Compensation To 1.250 To 1.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("MAIN MENU"), std::string::npos);
  const NodeRecord r = FileRecord();
  EXPECT_EQ(FileBytes().size(), 256u);
  EXPECT_EQ(r.minBaudRate(), 2400);
  EXPECT_EQ(r.uploadCompensation().ToDouble(), 1.25);
  EXPECT_EQ(r.Str(nodefield::kWorkFilesPath), "C:\\WORK\\");

  // Declined from a script: exit code 1, nothing made.
  std::filesystem::remove(Host("TWNODE.DAT"));
  c = Start({kProgram, "/C+"}, env, "n");
  const std::string out2 = testsupport::ReadToEnd(c.out, std::chrono::seconds(60));
  close(c.out);
  EXPECT_EQ(Wait(c.pid), 1);
  EXPECT_NE(out2.find("Do you wish to create one? [y/N] No\n"), std::string::npos) << out2;
  EXPECT_FALSE(Exists("TWNODE.DAT"));
}

}  // namespace
}  // namespace nodecfg
