// The top-ten list: its lines, its order and the merged, whole-file save.
#include "guess/topten.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "doorkit/tests/door_fixture.h"
#include "platform/dos/dosfs.h"
#include "testsupport/scratchdrive.h"

namespace guess {
namespace {

TEST(TopTen, ScoresOfLinesAsTheyMayStand) {
  struct Case {
    std::string line;
    int score;
  };
  const Case cases[] = {
      {"  7 Tries..JOHN", 7},
      {"100 Tries.............YOUR NAME COULD BE HERE", 100},
      {" 12", 12},
      {"300 Tries....X", 255},  // not wrapped to 44
      {"-5 Tries", 255},
      {"abc", 255},
      {"", 255},
      {std::string("\x01\xFF\x00", 3), 255},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreOf(c.line), c.score) << c.line;
}

TEST(TopTen, AnEntryIsFortyFiveColumnsWithTheNameCutAndUpperCased) {
  EXPECT_EQ(MakeEntry(7, "John").text, "  7 Tries" + std::string(32, '.') + "JOHN");
  const TopEntry e = MakeEntry(12, "abcdefghijklmnopqrstuvwxyz1234");
  EXPECT_EQ(e.text, " 12 Tries" + std::string(11, '.') + "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(e.text.size(), kEntryWidth);
  EXPECT_EQ(e.score, 12);
  EXPECT_EQ(MakeEntry(3, "J\x84rg O'Neil 2\x1B").text.substr(9),
            std::string(22, '.') + "J\x84RG O'NEIL 2?");
}

TEST(TopTen, OnlyAGameThatBeatsAnEntryQualifiesAndTiesKeepTheirOrder) {
  TopTable t = ParseTopFile("  3 Tries...A\r\n  5 Tries...B\r\n  5 Tries...C\r\n");
  EXPECT_TRUE(Qualifies(t, 99));
  EXPECT_FALSE(Qualifies(t, 100));  // a tie with the worst does not
  EXPECT_FALSE(Qualifies(t, 300));
  EXPECT_FALSE(Qualifies(t, 32767));
  t[kTopEntries - 1] = MakeEntry(5, "D");
  SortTable(t);
  EXPECT_EQ(t[3].text.substr(t[3].text.size() - 1), "D");  // after the two entries of 5
  EXPECT_EQ(t[4].text, std::string(kPlaceholder));
}

TEST(TopTen, FilesWithTooManyLinesOddEndsOrGarbageGiveTenCleanEntries) {
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += " " + std::to_string(i + 10) + " Tries\r\n";
  TopTable t = ParseTopFile(eleven);
  EXPECT_EQ(t[9].text, " 20 Tries");  // the eleventh line is not part of the list
  t = ParseTopFile("  1 A\r  2 B\n" + std::string(300, 'x') + "\r\n\x1B[2J\x07\x1A  9 Z\r\n");
  EXPECT_EQ(t[0].text, "  1 A");
  EXPECT_EQ(t[1].text, "  2 B");
  EXPECT_EQ(t[2].text, std::string(45, 'x'));
  EXPECT_EQ(t[3].text, "?[2J?");
  EXPECT_EQ(t[4].text, std::string(kPlaceholder));  // nothing after the 0x1A
  EXPECT_EQ(FormatTopFile(ParseTopFile("")).size(), 10 * (kEntryWidth + 2));
}

class SaveTest : public doortest::DoorTest {};

TEST_F(SaveTest, TheSaveMergesIntoTheFileAsItIsNowAndReplacesItWhole) {
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(40, "first")), SaveResult::kSaved);
  // Nodes running as different users of one group share the list: the replacement keeps the
  // permissions the sysop gave it.
  ASSERT_EQ(::chmod(drive_.Host("TWGUESS.TOP").c_str(), 0664), 0);
  // Another node enters the list meanwhile; this node's save must keep its entry.
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(20, "other node")), SaveResult::kSaved);
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(30, "mine")), SaveResult::kSaved);
  const TopTable t = ParseTopFile(drive_.Get("TWGUESS.TOP"));
  EXPECT_EQ(t[0].score, 20);
  EXPECT_EQ(t[1].score, 30);
  EXPECT_EQ(t[2].score, 40);
  EXPECT_EQ(t[3].text, std::string(kPlaceholder));
  EXPECT_EQ(drive_.Get("TWGUESS.TOP").size(), 10 * (kEntryWidth + 2));
  struct stat st {};
  ASSERT_EQ(::stat(drive_.Host("TWGUESS.TOP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  // Nothing is left beside the list.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(drive_.dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SaveTest, AListReachedThroughALinkIsSavedWhereTheLinkPoints) {
  // Nodes in directories of their own share one list through a symbolic link to it.
  drive_.Put("SHARED/TWGUESS.TOP", "  9 Tries...SHARED\r\n");
  ASSERT_EQ(::symlink("SHARED/TWGUESS.TOP", drive_.Host("TWGUESS.TOP").c_str()), 0);
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(4, "linked")), SaveResult::kSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(drive_.Host("TWGUESS.TOP")));
  const TopTable t = ParseTopFile(drive_.Get("SHARED/TWGUESS.TOP"));
  EXPECT_EQ(t[0].text, MakeEntry(4, "linked").text);
  EXPECT_EQ(t[1].text, "  9 Tries...SHARED");
  const auto beside = std::filesystem::directory_iterator(drive_.Host("SHARED"));
  EXPECT_EQ(std::distance(begin(beside), end(beside)), 1);  // no new list left beside it
}

TEST_F(SaveTest, AnEntryBeatenMeanwhileIsNotWrittenAndAHeldListIsLeftAlone) {
  std::string full;
  for (int i = 0; i < kTopEntries; ++i) full += "  2 Tries...X\r\n";
  drive_.Put("TWGUESS.TOP", full);
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(5, "late")), SaveResult::kNotQualified);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), full);

  // Another saver holds the list for longer than the ten seconds of retries.
  const int other = platform::dos::Open(kTopFileName, 0x42).value;
  ASSERT_GE(other, 0);
  {
    const platform::dos::WriterTurn held(other, 0, 1);
    ASSERT_TRUE(held.held());
    const int64_t t0 = clock_.MonotonicMs();
    EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(1, "blocked")), SaveResult::kBusy);
    EXPECT_GE(clock_.MonotonicMs() - t0, 10000);
    EXPECT_EQ(drive_.Get("TWGUESS.TOP"), full);
  }
  platform::dos::Close(other);

  // A drive mapped as a read-only medium is not written either, whatever the host allows.
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + drive_.dir() + ":ro"));
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(1, "on a CD")), SaveResult::kFailed);
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + drive_.dir()));
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), full);

  drive_.Put("TWGUESS.TOP", "");
  drive_.MakeReadOnly("TWGUESS.TOP");  // the sysop froze the list
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(1, "frozen out")), SaveResult::kFailed);
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "");
}

TEST_F(SaveTest, AListReachedThroughALinkIntoAReadOnlyDriveIsNotWritten) {
  testsupport::ScratchDrive cd;
  cd.Put("TWGUESS.TOP", "  9 Tries...ON THE CD\r\n");
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + drive_.dir() + ";D=" + cd.dir() + ":ro"));
  ASSERT_EQ(::symlink(cd.Host("TWGUESS.TOP").c_str(), drive_.Host("TWGUESS.TOP").c_str()), 0);
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(1, "linked")), SaveResult::kFailed);
  EXPECT_EQ(cd.Get("TWGUESS.TOP"), "  9 Tries...ON THE CD\r\n");
}

// While the door saves, another process swaps TWGUESS.TOP, many times between two saves, between
// the list and a link: to a file outside the drives, or to a list on a drive mapped read-only.
// Neither is ever changed, though any game would enter either of them.
TEST_F(SaveTest, TheSaveNeverWritesThroughALinkSwappedIn) {
  testsupport::ScratchDrive outside, cd;
  const std::string theirs = "  9 Tries...NOT OURS\r\n";
  outside.Put("VICTIM.TXT", theirs);
  cd.Put("TWGUESS.TOP", theirs);
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + drive_.dir() + ";D=" + cd.dir() + ":ro"));
  const struct {
    const char* what;
    std::string target;
  } cases[] = {{"outside the drives", outside.Host("VICTIM.TXT")},
               {"on a read-only drive", cd.Host("TWGUESS.TOP")}};
  const std::string list = drive_.Host("TWGUESS.TOP"), spare = drive_.Host("SPARE");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(list);  // the names as the last case left them, never followed
    std::filesystem::remove(spare);
    drive_.Put("TWGUESS.TOP", "");
    ASSERT_EQ(::symlink(c.target.c_str(), spare.c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      struct stat st;
      while (!stop) {
        ::renameat2(AT_FDCWD, list.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
        std::this_thread::sleep_for(std::chrono::microseconds(5));
        // A save that renamed its new list over the name while it was the link took the link
        // away: put it back.
        if (::lstat(list.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
            ::lstat(spare.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
          ::unlink(spare.c_str());
          [[maybe_unused]] const int made = ::symlink(c.target.c_str(), spare.c_str());
        }
      }
    });
    int saved = 0;
    for (int i = 0; i < 3000; ++i) {
      saved += SaveEntry(kTopFileName, MakeEntry(1 + i % 50, "racer")) == SaveResult::kSaved;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outside.Get("VICTIM.TXT"), theirs);
    EXPECT_EQ(cd.Get("TWGUESS.TOP"), theirs);
    EXPECT_GT(saved, 0);
  }
}

// Two nodes show a list that is missing; one of them saves a game before the other, which found
// it missing a moment ago, creates it.
TEST_F(SaveTest, AListSavedWhileAnotherNodeFoundItMissingIsKept) {
  ASSERT_TRUE(CreateListIfMissing(kTopFileName));  // the first node creates it empty
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), "");
  EXPECT_EQ(SaveEntry(kTopFileName, MakeEntry(7, "first saved")), SaveResult::kSaved);
  const std::string saved = drive_.Get("TWGUESS.TOP");
  ASSERT_EQ(ParseTopFile(saved)[0].text, MakeEntry(7, "first saved").text);
  EXPECT_TRUE(CreateListIfMissing(kTopFileName));  // the second node, late
  EXPECT_EQ(drive_.Get("TWGUESS.TOP"), saved);
}

}  // namespace
}  // namespace guess
