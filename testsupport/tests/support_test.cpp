// The shared test support's own pieces that other suites lean on without seeing them fail.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testsupport/farend.h"
#include "testsupport/fdread.h"
#include "testsupport/tmuxpane.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

TEST(ShellQuoted, EveryTextReachesTheCommandAsItIs) {
  for (const std::string text : {"plain", "", "it's", "$? `date` \\n \"q\" *", "a'b'c"})
    EXPECT_EQ(ShellOutput("printf %s " + ShellQuoted(text)), text) << text;
}

TEST(ReadFromFd, StopsAtWhatWasAskedForTheEndOrTheTime) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "one two", 7), 7);
  EXPECT_EQ(ReadUntilText(p[0], "one", 2s), "one two");  // one read brings both
  bool closed = true;
  EXPECT_EQ(ReadBytes(p[0], 1, 50ms, &closed), "");  // nothing more: the time ends it
  EXPECT_FALSE(closed);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  close(p[1]);
  EXPECT_EQ(ReadBytes(p[0], 10, 10s, &closed), "x");
  EXPECT_TRUE(closed);  // the end, not the limit, ended it
  close(p[0]);
}

TEST(FarEnd, TakesTheEarliestTextAndGivesUpWhenTheLineCloses) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FarEnd far(sv[0]);
  ASSERT_EQ(write(sv[1], "Too high! Too low!", 18), 18);
  EXPECT_EQ(far.ExpectOneOf({"Too low!", "Too high!"}), 1);
  EXPECT_EQ(far.ExpectOneOf({"Too low!", "Too high!"}), 0);  // past the first one now
  close(sv[1]);
  EXPECT_EQ(far.ExpectOneOf({"Too high!"}), -1);
  EXPECT_TRUE(far.Ended());
  EXPECT_EQ(far.seen(), "Too high! Too low!");
}

}  // namespace
}  // namespace testsupport
