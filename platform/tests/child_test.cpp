// Child programs: no shell, no PATH search, a time limit and an output limit.
#include "platform/child.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RunChild, TimeAndSizeLimitsStopTheChild) {
  const auto slow = RunChild({"/bin/sleep", "5"}, {.timeMs = 200, .outputBytes = 1024});
  EXPECT_FALSE(slow.has_value());
  const auto flood = RunChild({"/usr/bin/yes"}, {.timeMs = 5000, .outputBytes = 4096});
  ASSERT_TRUE(flood.has_value());
  EXPECT_TRUE(flood->cut);
  EXPECT_EQ(flood->out.size(), 4096u);
  const auto fine = RunChild({"/bin/echo", "hi"}, {.timeMs = 5000, .outputBytes = 4096});
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->out, "hi\n");
  EXPECT_EQ(fine->status, 0);
  EXPECT_FALSE(fine->cut);
  // No PATH search and no shell: a relative name or a command line does not start.
  EXPECT_FALSE(RunChild({"echo"}, {.timeMs = 5000, .outputBytes = 4096}).has_value());
  EXPECT_FALSE(
      RunChild({"/bin/echo hi; touch X"}, {.timeMs = 5000, .outputBytes = 4096}).has_value());
}

}  // namespace
}  // namespace platform
