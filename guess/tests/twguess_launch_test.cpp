// twguess started the ways a Linux BBS starts a door: by a launcher that hands it the caller's
// connection on standard I/O (systemd-socket-activate as inetd and a systemd socket unit do it,
// socat's EXEC) with a DOOR32.SYS of comm type 2 and handle 0 and no COM setting, and with the
// drop file named on the command line (-D) in a node's own directory. Real processes, real time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "guess/tests/doorprocess.h"
#include "guess/tests/gamecaller.h"
#include "testsupport/farend.h"
#include "testsupport/scratchdrive.h"

namespace {

using namespace std::string_literals;
using guess::Door;

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

// A caller's telnet client: agrees to the door's options, wins a game by halving and leaves.
void PlayAsATelnetClient(testsupport::FarEnd& far) {
  ASSERT_TRUE(far.Expect("\xFF\xFB\x01")) << far.seen();  // the door's WILL ECHO
  far.Type("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00"s);
  ASSERT_GT(guess::WinOneGame(far, "\r\0"s), 0) << far.seen();
  ASSERT_TRUE(far.Expect("Press your ENTER key to continue ")) << far.seen();
  far.Type("\r\0"s);
  ASSERT_TRUE(far.Ended()) << far.seen();
}

struct Launch {
  const char* name;
  const char* program;
  std::vector<std::string> (*argv)(int port, const std::string& dir);
};

const Launch kLaunches[] = {
    {"systemd-socket-activate", "systemd-socket-activate",
     [](int port, const std::string& dir) -> std::vector<std::string> {
       // As inetd and a socket unit with Accept=yes: the connection as descriptors 0 and 1, an
       // environment of only what -E names.
       return {"systemd-socket-activate",
               "--inetd",
               "--accept",
               "--listen=127.0.0.1:" + std::to_string(port),
               "-E",
               "TWDRIVES=C=" + dir,
               guess::kDoor};
     }},
    {"socat", "socat",
     [](int port, const std::string&) -> std::vector<std::string> {
       return {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
               "EXEC:" + guess::kDoor};
     }},
};

class TwguessLaunchTest : public ::testing::TestWithParam<Launch> {};

TEST_P(TwguessLaunchTest, ATelnetCallerWinsAGameOnTheConnectionTheLauncherHandsOver) {
  const Launch& launch = GetParam();
  if (!Have(launch.program)) GTEST_SKIP() << launch.program << " is not installed";
  testsupport::ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("DOOR32.SYS",
            "2\r\n0\r\n38400\r\nSomeBBS\r\n7\r\nAnn Smith\r\nannie\r\n60\r\n"
            "30\r\n1\r\n");
  const int port = guess::FreePort();
  ASSERT_GT(port, 0);
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  Door launcher(drive.dir(), {}, devnull, devnull, {}, launch.argv(port, drive.dir()));
  close(devnull);
  testsupport::FarEnd far(guess::ConnectWhenListening(port), {.answerDelay = {}});
  ASSERT_GE(far.fd(), 0) << launch.name << " did not listen";
  PlayAsATelnetClient(far);
  const std::string& seen = far.seen();
  EXPECT_EQ(Count(seen, "GUESS A NUMBER"), 2u) << seen;  // at the start and at the end
  // Nothing of the local screen: no status line, no switch to the alternate screen.
  EXPECT_EQ(seen.find("Ann Smith"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\x1b[?1049h"), std::string::npos) << seen;
  EXPECT_NE(drive.Get("TWGUESS.TOP").find("ANN SMITH"), std::string::npos);
  launcher.Signal(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Launchers, TwguessLaunchTest, ::testing::ValuesIn(kLaunches),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// Nodes whose BBS writes each caller's drop file into the node's own directory: the door runs in
// its own directory, named to it with -D (the file or its directory), and both winners go into
// the one list there.
TEST(TwguessDropPathTest, NodesDropFilesNamedByPathShareTheDoorsList) {
  testsupport::ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  const std::string node1 = drive.dir() + "/node1", node2 = drive.dir() + "/node2";
  ASSERT_EQ(mkdir(node1.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(node2.c_str(), 0755), 0);
  std::string john = guess::JaneDoeDoorInfo();
  john.replace(john.find("Jane Doe"), 8, "John Roe");
  drive.Put("node1/TWDOORS.DAT", guess::JaneDoeDoorInfo());
  drive.Put("node2/TWDOORS.DAT", john);
  const struct {
    std::string path;
    std::string winner;
  } runs[] = {{node1 + "/TWDOORS.DAT", "JANE DOE"}, {node2, "JOHN ROE"}};
  for (const auto& run : runs) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Door door(drive.dir(), {"TWCOM1=stdio"}, sv[1], sv[1], {}, {guess::kDoor, "-D", run.path});
    close(sv[1]);
    testsupport::FarEnd far(sv[0]);
    ASSERT_GT(guess::WinOneGame(far), 0) << far.seen();
    ASSERT_TRUE(far.Expect("Press your ENTER key to continue "));
    far.Type("\r");
    // Only TWDOORS.DAT brings the returning line, wherever it lies.
    ASSERT_TRUE(far.Expect("Returning to TARNWICK, please stand by...")) << far.seen();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_NE(drive.Get("TWGUESS.TOP").find(run.winner), std::string::npos) << run.path;
  }
  EXPECT_NE(drive.Get("TWGUESS.TOP").find("JANE DOE"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((node1 + "/TWGUESS.TOP").c_str(), &st), 0);
  EXPECT_NE(stat((node2 + "/TWGUESS.TOP").c_str(), &st), 0);
}

// No door information file, or a -D that names nothing usable: the door's missing-file lines and
// exit code 1, and one line told that names the directory (or what -D gave) and the names looked
// for, without a line about the failed open of TWDOORS.DAT after it.
TEST(TwguessDropPathTest, APathWithoutADoorFileIsToldWithTheNamesLookedFor) {
  testsupport::ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  ASSERT_EQ(mkdir((drive.dir() + "/empty").c_str(), 0755), 0);
  drive.Put("notes.txt", "x");
  drive.Put("TWDOORS.DAT", guess::JaneDoeDoorInfo());  // the door's own directory is not looked at
  const std::string empty = drive.dir() + "/empty";
  const struct {
    std::vector<std::string> args;
    std::string told;
    std::string dir = {};
  } cases[] = {
      {{}, "no door information file in " + empty, empty},
      {{"-D", drive.dir() + "/empty"}, "-D " + drive.dir() + "/empty: no door information file"},
      {{"--dropfile", drive.dir() + "/gone"}, "-D " + drive.dir() + "/gone: No such file"},
      {{"-D", drive.dir() + "/notes.txt"}, "not a door information file"},
      {{"-D"}, "-D needs the path"},
  };
  for (const auto& c : cases) {
    unlink((drive.dir() + "/log").c_str());
    std::vector<std::string> argv = {guess::kDoor};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Door door(c.dir.empty() ? drive.dir() : c.dir, {"TWLOG=" + drive.dir() + "/log"}, devnull,
              out[1], {}, argv);
    close(out[1]);
    close(devnull);
    testsupport::FarEnd screen(out[0]);
    EXPECT_TRUE(screen.Expect("A required .DAT file was not found!")) << screen.seen();
    EXPECT_EQ(door.ExitCode(), 1) << c.told;
    const std::string log = drive.Get("log");
    EXPECT_NE(log.find(c.told), std::string::npos) << log;
    if (c.args.size() != 1) {
      EXPECT_NE(log.find("TWDOORS.DAT, TWMAIN.DAT, TWMESS.DAT, TWFILE.DAT, DOOR32.SYS, DOOR.SYS"),
                std::string::npos)
          << log;
    }
    EXPECT_EQ(log.find("error opening"), std::string::npos) << log;
  }
}

}  // namespace
