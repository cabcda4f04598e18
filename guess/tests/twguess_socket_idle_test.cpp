// twguess in-process over a socket line (as a BBS hands it over): an idle caller is warned and
// logged off, and the log-off ends the connection itself, since nothing on a socket answers a
// modem's hang-up but the line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "doorkit/tests/door_fixture.h"
#include "guess/twguess.h"

namespace guess {
namespace {

class TwguessSocketIdleTest : public doortest::DoorTest {};

TEST_F(TwguessSocketIdleTest, IdleLogOffEndsTheConnectionAndTheDoorWithZero) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  drive_.Put("TWDOORS.DAT", DoorFile("Jane Doe", "38400"));
  platform::serial::SetLineSetting(1, "fd:" + std::to_string(sv[0]));
  // What the caller gets, read whenever the door's clock moves on.
  std::string seen;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT)) > 0)
      seen.append(buf, static_cast<size_t>(n));
  };
  clock_.Watch(drain);
  GuessRun run;
  run.pickNumber = [] { return uint16_t{500}; };
  EXPECT_EQ(Run([&] { Twguess(run, {}); }), 0);
  // The door's side shut the connection: the caller reads to its end.
  pollfd p{sv[1], POLLIN, 0};
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    drain();
    ASSERT_GE(poll(&p, 1, 50), 0);
    char c;
    ended = (p.revents & POLLIN) && recv(sv[1], &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(seen.find("Press your ENTER key to continue "), std::string::npos);
  EXPECT_NE(seen.find("You have another minute to do\r\nsomething or you will be logged off!"),
            std::string::npos)
      << seen;
  EXPECT_EQ(seen.find("\x01\x01\x01"), std::string::npos);  // the escape stayed on the line
  EXPECT_EQ(seen.find("ATH"), std::string::npos);
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
}  // namespace guess
