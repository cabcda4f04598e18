// The file services that programs use instead of opening host paths: create new, the guarded
// read-only open, the writer's turn and whole-file writes (what a killed writer leaves).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "testsupport/holder.h"
#include "testsupport/scratchdrive.h"

namespace dos = platform::dos;
using testsupport::ScratchDrive;

namespace {

// The regular files of a directory, by host name.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CreateNew, MakesOnlyWhatIsMissingAndLeavesAnythingThereAsItIs) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("LIST.TOP", "kept");
  drive.Put("SUB/X", "");
  std::filesystem::create_symlink("LIST.TOP", drive.Host("LINK.TOP"));
  const struct {
    const char* name;
    uint16_t err;
  } cases[] = {{"NEW.TOP", 0}, {"LIST.TOP", 80}, {"LINK.TOP", 80}, {"SUB", 80}, {"NO\\X", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dos::Result<int> h = dos::CreateNew(c.name, 0);
    EXPECT_EQ(h.code, c.err);
    EXPECT_EQ(h.value >= 0, c.err == 0);
    if (h.ok()) {
      EXPECT_EQ(dos::Write(h.value, "new", 3).value, 3);
      dos::Close(h.value);
    }
  }
  EXPECT_EQ(drive.Get("NEW.TOP"), "new");
  EXPECT_EQ(drive.Get("LIST.TOP"), "kept");
  ASSERT_TRUE(dos::ConfigureDrives("C=" + drive.dir() + ":ro"));
  EXPECT_EQ(dos::CreateNew("OTHER.TOP", 0).code, 5);
}

TEST(OpenReadOnly, OpensRegularFilesOfTheDrivesOnly) {
  ScratchDrive outside, drive;
  ASSERT_TRUE(drive.ok());
  outside.Put("SECRET.ZIP", "outside");
  drive.Put("AREA/game.zip", "inside");
  std::filesystem::create_symlink(outside.Host("SECRET.ZIP"), drive.Host("AREA/LINK.ZIP"));
  ASSERT_EQ(::mkfifo(drive.Host("AREA/PIPE.ZIP").c_str(), 0600), 0);
  const struct {
    const char* name;
    uint16_t err;
  } cases[] = {{"AREA\\GAME.ZIP", 0},
               {"AREA\\LINK.ZIP", 3},
               {"AREA\\PIPE.ZIP", 5},
               {"AREA", 5},
               {"AREA\\NONE.ZIP", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dos::Result<platform::HostReadFile> f = dos::OpenReadOnly(c.name);
    EXPECT_EQ(f.code, c.err);
    EXPECT_EQ(f.value.ok(), c.err == 0);
  }
  const platform::HostReadFile f = dos::OpenReadOnly("AREA\\GAME.ZIP").value;
  char buf[16];
  EXPECT_EQ(f.size(), 6);
  EXPECT_EQ(f.ReadAt(buf, sizeof buf, 2), 4);
  EXPECT_EQ(std::string(buf, 4), "side");
  EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(f.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

// Swaps host files a and b (another process's work, as fast as it can) while open() is tried
// 3000 times; how many opens succeeded, and how many of those read anything but expected.
std::pair<int, int> OpensDuringSwaps(const std::string& a, const std::string& b,
                                     const std::function<platform::HostReadFile()>& open,
                                     const std::string& expected) {
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int opened = 0, other = 0;
  for (int i = 0; i < 3000; ++i) {
    const platform::HostReadFile f = open();
    if (!f.ok()) continue;
    ++opened;
    char buf[16];
    const long n = f.ReadAt(buf, sizeof buf, 0);
    if (std::string(buf, n > 0 ? static_cast<size_t>(n) : 0) != expected) ++other;
  }
  stop = true;
  swapper.join();
  return {opened, other};
}

// An area file swapped, as fast as another process can, between an archive and a link to one
// outside the drives: what the guarded open gives is never the outside file.
TEST(OpenReadOnly, ALinkSwappedInIsNeverFollowed) {
  ScratchDrive outside, drive;
  ASSERT_TRUE(drive.ok());
  outside.Put("SECRET.ZIP", "outside");
  drive.Put("GAME.ZIP", "inside");
  std::filesystem::create_symlink(outside.Host("SECRET.ZIP"), drive.Host("SPARE.ZIP"));
  const auto [opened, outsideRead] = OpensDuringSwaps(
      drive.Host("GAME.ZIP"), drive.Host("SPARE.ZIP"),
      [] { return dos::OpenReadOnly("GAME.ZIP").value; }, "inside");
  EXPECT_EQ(outsideRead, 0);
  EXPECT_GT(opened, 0);
}

// An entry a search found opens in the directory the search holds; a link there only as the
// guarded walk follows it, and one swapped in after the search is never followed.
TEST(OpenFound, OpensWhatTheSearchFoundNeverWhatALinkLeadsOutTo) {
  ScratchDrive outside, drive;
  ASSERT_TRUE(drive.ok());
  outside.Put("SECRET.ZIP", "outside");
  drive.Put("AREA/game.zip", "inside");
  drive.Put("AREA/OTHER.ZIP", "other");
  std::filesystem::create_symlink("game.zip", drive.Host("AREA/INLINK.ZIP"));
  std::string read;
  dos::SearchRec rec;
  for (bool ok = dos::FindFirst("AREA\\*.ZIP", 0x20, &rec).ok(); ok;
       ok = dos::FindNext(&rec).ok()) {
    const platform::HostReadFile f = dos::OpenFound(rec, "AREA\\" + rec.name).value;
    char buf[16];
    const long n = f.ok() ? f.ReadAt(buf, sizeof buf, 0) : -1;
    read += rec.name + "=" + (n >= 0 ? std::string(buf, static_cast<size_t>(n)) : "?") + " ";
  }
  EXPECT_EQ(read, "GAME.ZIP=inside INLINK.ZIP=inside OTHER.ZIP=other ");

  std::filesystem::create_symlink(outside.Host("SECRET.ZIP"), drive.Host("AREA/SPARE.ZIP"));
  const auto [opened, outsideRead] = OpensDuringSwaps(
      drive.Host("AREA/OTHER.ZIP"), drive.Host("AREA/SPARE.ZIP"),
      [&rec] {
        if (!dos::FindFirst("AREA\\OTHER.ZIP", 0x20, &rec).ok()) return platform::HostReadFile();
        return dos::OpenFound(rec, "AREA\\OTHER.ZIP").value;
      },
      "other");
  EXPECT_EQ(outsideRead, 0);
  EXPECT_GT(opened, 0);
}

TEST(WriterTurn, OneHolderAtATimeWhileReadersGoOn) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  platform::TestClock clock;
  platform::SetClock(&clock);
  struct PutBack {
    ~PutBack() { platform::SetClock(nullptr); }
  } putBack;
  drive.Put("TARNWICK.HLP", std::string(366, 'h'));
  const int first = dos::Open("TARNWICK.HLP", 0x42).value;
  const int second = dos::Open("TARNWICK.HLP", 0x42).value;
  const int reader = dos::Open("TARNWICK.HLP", 0x40).value;
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(reader, 0);
  {
    const dos::WriterTurn mine(first, 10000, 20);
    ASSERT_TRUE(mine.held());
    // Another writer waits its ten seconds on the clock and gives up.
    const int64_t t0 = clock.MonotonicMs();
    const dos::WriterTurn waiting(second, 10000, 20);
    EXPECT_FALSE(waiting.held());
    EXPECT_EQ(waiting.status().code, dos::kErrLockViolation);
    EXPECT_GE(clock.MonotonicMs() - t0, 10000);
    // Readers, region locks and new opens are not held up.
    char buf[366];
    EXPECT_EQ(dos::Read(reader, buf, sizeof buf).value, 366);
    EXPECT_TRUE(dos::LockRange(second, 0, 366, false));
    EXPECT_TRUE(dos::LockRange(second, 0, 366, true));
    const dos::Result<int> another = dos::Open("TARNWICK.HLP", 0x42);
    EXPECT_TRUE(another.ok());
    dos::Close(another.value);
    // A handle that may only read cannot take a writer's turn.
    const dos::WriterTurn readOnly(reader, 0, 20);
    EXPECT_EQ(readOnly.status().code, dos::kErrAccessDenied);
  }
  const dos::WriterTurn next(second, 0, 20);
  EXPECT_TRUE(next.held());
  for (int h : {first, second, reader}) dos::Close(h);
}

// The same turn held by another node's process.
TEST(WriterTurn, HoldsBetweenProcesses) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("LIST.TOP", "x");
  testsupport::Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  const std::string h = other.Cmd("open LIST.TOP 0x42").substr(3);
  ASSERT_EQ(other.Cmd("turn " + h), "ok");
  const int mine = dos::Open("LIST.TOP", 0x42).value;
  ASSERT_GE(mine, 0);
  EXPECT_FALSE(dos::WriterTurn(mine, 0, 20).held());
  ASSERT_EQ(other.Cmd("close " + h), "ok");
  EXPECT_TRUE(dos::WriterTurn(mine, 0, 20).held());
  dos::Close(mine);
}

// Writes part of a new TWNODE.DAT through a whole-file write in a child process, which is then
// killed while it writes.
void KilledWhileWriting(const std::string& target) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    dos::WholeFile whole(target);
    const int h = dos::Create(whole.tempName(), 0).value;
    dos::Write(h, "half a record", 13);
    [[maybe_unused]] ssize_t n = ::write(ready[1], "w", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(WholeFile, AWriterKilledWhileWritingLeavesNothing) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("TWSYSTEM.DAT", "old system record");
  KilledWhileWriting("TWNODE.DAT");    // a creation
  KilledWhileWriting("TWSYSTEM.DAT");  // a replacement
  EXPECT_EQ(FilesIn(drive.dir()), std::vector<std::string>{"TWSYSTEM.DAT"});
  EXPECT_EQ(drive.Get("TWSYSTEM.DAT"), "old system record");
}

TEST(WholeFile, TheNextWriteErasesWhatKilledWritersLeftAndNothingElse) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("TWGUESS.TOP", "old list");
  for (const char* name :
       {"TW00BEEF.$$$", "TW1234AB.$$$", "TWFILES.$$$", "TWX.$$$", "TW00CAFE.TXT"})
    drive.Put(name, "left");
  // One that another program has open is someone's file still.
  testsupport::Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  ASSERT_EQ(other.Cmd("open TW1234AB.$$$ 0x40").substr(0, 2), "ok");
  {
    dos::WholeFile whole("TWGUESS.TOP");
    const int h = dos::Create(whole.tempName(), 0).value;
    ASSERT_GE(h, 0);
    // Until it is put in place the new file has no name another program could see.
    EXPECT_EQ(FilesIn(drive.dir()),
              (std::vector<std::string>{"TW00CAFE.TXT", "TW1234AB.$$$", "TWFILES.$$$",
                                        "TWGUESS.TOP", "TWX.$$$"}));
    EXPECT_EQ(dos::Write(h, "new list", 8).value, 8);
    dos::Close(h);
    ASSERT_TRUE(whole.Commit());
  }
  EXPECT_EQ(drive.Get("TWGUESS.TOP"), "new list");
  EXPECT_EQ(FilesIn(drive.dir()),
            (std::vector<std::string>{"TW00CAFE.TXT", "TW1234AB.$$$", "TWFILES.$$$", "TWGUESS.TOP",
                                      "TWX.$$$"}));
}

// The temporary name is known from the process number: a link planted there beforehand is no way
// into another file of the drives. The write goes to the target as a file of its own.
TEST(WholeFile, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  for (const bool targetThere : {true, false}) {
    SCOPED_TRACE(targetThere ? "a replacement" : "a creation");
    ScratchDrive drive;
    ASSERT_TRUE(drive.ok());
    drive.Put("TWSYSTEM.DAT", "the system record");
    if (targetThere) drive.Put("MAIN10.CLR", "old menu");
    char temp[16];
    std::snprintf(temp, sizeof temp, "TW%06X.$$$", static_cast<unsigned>(::getpid()) & 0xFFFFFFu);
    std::filesystem::create_symlink("TWSYSTEM.DAT", drive.Host(temp));
    {
      dos::WholeFile whole("MAIN10.CLR");
      const dos::Result<int> h = dos::Create(whole.tempName(), 0);
      ASSERT_TRUE(h.ok());
      EXPECT_EQ(dos::Write(h.value, "new menu", 8).value, 8);
      dos::Close(h.value);
      EXPECT_TRUE(whole.Commit());
    }
    EXPECT_EQ(drive.Get("TWSYSTEM.DAT"), "the system record");
    EXPECT_EQ(drive.Get("MAIN10.CLR"), "new menu");
    EXPECT_FALSE(std::filesystem::is_symlink(drive.Host("MAIN10.CLR")));
    EXPECT_EQ(FilesIn(drive.dir()), (std::vector<std::string>{"MAIN10.CLR", "TWSYSTEM.DAT"}));
  }
}

TEST(WholeFile, AnUncommittedWriteLeavesTheTargetAndNoFile) {
  ScratchDrive drive;
  ASSERT_TRUE(drive.ok());
  drive.Put("MAIN10.CLR", "old menu");
  {
    dos::WholeFile whole("MAIN10.CLR");
    const int h = dos::Create(whole.tempName(), 0).value;
    dos::Write(h, "half", 4);
    dos::Close(h);
  }
  {
    dos::WholeFile nothingWritten("NEW.CLR");
    EXPECT_EQ(nothingWritten.Commit().code, 2);
  }
  EXPECT_EQ(FilesIn(drive.dir()), std::vector<std::string>{"MAIN10.CLR"});
  EXPECT_EQ(drive.Get("MAIN10.CLR"), "old menu");
}

}  // namespace
