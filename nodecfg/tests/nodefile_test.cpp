// The life of "TWNODE.DAT": the offer to create it, the defaults of a new file, read errors, and
// the retries while another node holds the file (on the test clock).
#include "nodecfg/nodefile.h"

#include <functional>

#include "nodecfg/tests/nodetest.h"
#include "testsupport/coded.h"
#include "testsupport/hookclock.h"

namespace nodecfg {
namespace {

// Runs the node editor against a scratch drive and compares exit code, screen rows and the bytes
// of TWNODE.DAT with what is expected. Keys are queued and the file is put in place first, because
// a run takes place inside one call. Conflicts with another node are staged by a second open
// handle, which a hook on the test clock can take or release while the editor waits. Test code and
// hook share the handle number in held_, where a negative value means nothing is held. A separate
// table drives the retry function directly and measures the time between its attempts.
constexpr uint8_t kReadWriteDenyAll = 0x12;
// In a DOS open mode the low bits give the access and bits 4 to 6 the sharing. Both modes ask for
// read and write (2); 0x12 has sharing 1, which refuses other opens, and 0x42 has sharing 4, which
// permits them.
constexpr uint8_t kReadWriteDenyNone = 0x42;

using testsupport::HookClock;

class NodeFile : public NodeEditorTest {
 protected:
  // Closes a handle that a test left open, for instance after a failed assertion. This body runs
  // before the base class members go, so the scratch drive still exists at that point.
  ~NodeFile() override {
    uint16_t err = 0;
    if (held_ >= 0) testsupport::Coded(platform::dos::Close(held_), &err);
  }
  // Opens the file as another node would, with the given open mode; with lockRecord the record's
  // 256 bytes are locked as well. Let go at releaseMs on the clock (negative: never).
  void Hold(uint8_t mode, bool lockRecord, int64_t releaseMs) {
    // The handle is opened before the hook is installed, so the editor meets the conflict from its
    // first attempt. ASSERT_GE leaves only this helper on failure; the calling test goes on.
    uint16_t err = 0;
    held_ = testsupport::Coded(platform::dos::Open("TWNODE.DAT", mode), &err);
    ASSERT_GE(held_, 0) << err;
    if (lockRecord) {
      ASSERT_TRUE(testsupport::Coded(platform::dos::LockRange(held_, 0, 256, false), &err)) << err;
    }
    hookClock_.hook = [this, releaseMs](int64_t now) {
      // The test on held_ makes the release happen once: after the close it is -1 and later calls
      // return here. With releaseMs 3000 the release comes at the first call whose time is 3000 or
      // more, so releasedAt_ may be somewhat later than asked.
      if (releaseMs < 0 || now < releaseMs || held_ < 0) return;
      uint16_t e = 0;
      testsupport::Coded(platform::dos::Close(held_), &e);
      held_ = -1;
      releasedAt_ = now;
    };
    platform::SetClock(&hookClock_);
  }

  NodeRecord NewFileRecord(const std::string& home = "C:\\") {
    // The date is that of the fixture's clock, 20 December 2026. The home directory must end in a
    // backslash, since the names are simply appended to it.
    return DefaultNodeRecord(
        {home + "WORK\\", home + "DISPLAY\\", home + "EXTNOD1\\", home + "MESSAGE\\", "12-20-26"});
  }

  // Wraps the fixture's clock, so times read through Clock() and times passed to the hook can be
  // compared. The hook has no effect until SetClock installs this object.
  HookClock hookClock_{clock_};
  int held_ = -1;
  // Stays -1 until a hook lets the file go, so a check such as releasedAt_ >= 3000 also fails when
  // no release took place.
  int64_t releasedAt_ = -1;
};

TEST_F(NodeFile, CreatedOnYesWithDefaultsAndDirectoriesAndNoMenus) {
  PutFile({'x'}, "DISPLAY");  // a plain file where a directory should go: that path falls back
  std::filesystem::create_directory(Host("MESSAGE"));  // an existing directory is just taken
  Keys("y");
  EXPECT_EQ(Run({"/C-"}), 0);
  EXPECT_EQ(Row(5), "TWNODE.DAT not found!");
  EXPECT_EQ(Row(6), "Do you wish to create one? [y/N] Yes");
  EXPECT_EQ(Row(7), "■ Page Bell Turned Off!");
  EXPECT_FALSE(OnScreen("MAIN MENU"));
  NodeRecord want =
      DefaultNodeRecord({"C:\\WORK\\", "C:\\", "C:\\EXTNOD1\\", "C:\\MESSAGE\\", "12-20-26"});
  // /C- clears this one byte of the defaults. The comparison below covers the whole image, so a
  // change to another field would show as well.
  want.SetU8(nodefield::kPagePrompt.offset, 0);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
  for (const char* dir : {"WORK", "EXTNOD1", "MESSAGE"})
    EXPECT_TRUE(std::filesystem::is_directory(Host(dir))) << dir;
}

TEST_F(NodeFile, CreatedThenTheMenus) {
  Keys("Y\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes(), ImageBytes(NewFileRecord()));
  EXPECT_TRUE(OnScreen(">>>>>>>>>>  MAIN MENU <<<<<<<<<<<"));
}

TEST_F(NodeFile, DeclinedOrUnansweredCreatesNothing) {
  struct Case {
    const char* keys;
    int64_t afterMs;
    int64_t minWaitMs;
  };
  // Three ways to end up with No: the key n, Enter after 29 seconds, just inside the time limit,
  // and no key at all, where the question must give up after more than 30 seconds but before 32.
  for (const Case& c : {Case{"n", 50, 0}, Case{"\r", 29000, 29000}, Case{"", 0, 30001}}) {
    const int64_t t0 = Clock().MonotonicMs();
    if (*c.keys) screen_.keys().TypeAfter(c.afterMs, c.keys);
    EXPECT_EQ(Run({"/C+"}), 1) << c.keys;
    EXPECT_EQ(Row(6), "Do you wish to create one? [y/N] No");
    EXPECT_GE(Clock().MonotonicMs() - t0, c.minWaitMs);
    EXPECT_LT(Clock().MonotonicMs() - t0, 32000);
    EXPECT_FALSE(Exists("TWNODE.DAT"));
    EXPECT_FALSE(Exists("WORK"));
    // The next round reads Row(6) again, so the old text must go or it could satisfy the check.
    screen_.console().ClrScr();
  }
}

// The start directory with its backslash takes 21 characters. WORK and a backslash make 26 and
// fit; DISPLAY and a backslash would make 29, and the expected 28 show that just the final
// backslash is lost. EXTNOD1 has the same length and the same result.
TEST_F(NodeFile, LongStartDirectoryPathsAreCutToTheField) {
  std::filesystem::create_directories(Host("ABCDEFGH/IJKLMNOP"));
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("C:\\ABCDEFGH\\IJKLMNOP"), &err));
  Keys("y");
  EXPECT_EQ(Run({"/x"}), 0);
  const Bytes file = FileBytes("ABCDEFGH/IJKLMNOP/TWNODE.DAT");
  ASSERT_EQ(file.size(), 256u);
  NodeRecord::Image img;
  std::copy(file.begin(), file.end(), img.begin());
  const NodeRecord r(img);
  EXPECT_EQ(r.Str(nodefield::kWorkFilesPath), "C:\\ABCDEFGH\\IJKLMNOP\\WORK\\");
  EXPECT_EQ(r.Str(nodefield::kDisplayFilesPath), "C:\\ABCDEFGH\\IJKLMNOP\\DISPLAY");
  EXPECT_EQ(r.Str(nodefield::kProtocolFilesPath), "C:\\ABCDEFGH\\IJKLMNOP\\EXTNOD1");
  EXPECT_TRUE(std::filesystem::is_directory(Host("ABCDEFGH/IJKLMNOP/MESSAGE")));
}

struct BadFileCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> args;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.name;
}

class BadFiles : public NodeFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, ReadErrorExitOneFileUntouched) {
  const BadFileCase& c = GetParam();
  PutFile(c.bytes);
  // If the editor wrongly offered to create the file, the y would accept, and the checks on the
  // screen and the bytes would fail.
  Keys("y\x1B");
  EXPECT_EQ(Run(c.args), 1);
  EXPECT_EQ(Row(1), "An error has occurred reading TWNODE.DAT!");
  EXPECT_EQ(Row(2), "Operation Halting!!!");
  EXPECT_EQ(Bells(), 1);
  EXPECT_FALSE(OnScreen("not found"));
  EXPECT_EQ(FileBytes(), c.bytes);
  EXPECT_FALSE(WrittenSincePut());
}

// Each size is below the 256 bytes of a record, and 255 is the nearest miss. An empty file counts
// as a read error too, not as a missing file.
INSTANTIATE_TEST_SUITE_P(Table, BadFiles,
                         ::testing::Values(BadFileCase{"Empty", {}, {}},
                                           BadFileCase{"Empty_Switches", {}, {"/C+"}},
                                           BadFileCase{"Short100", Bytes(100, 0x41), {}},
                                           BadFileCase{"Short255", Bytes(255, 1), {"/p+"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeFile, GarbageRecordIsShownAndKeptAsItIs) {
  // Longer than one record on purpose: the 44 bytes after the first 256 must survive as well.
  Bytes garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  PutFile(garbage);
  Keys("TQMQFQCQDxQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes(), garbage);
  EXPECT_FALSE(WrittenSincePut());
}

TEST_F(NodeFile, HeldFileAtStartUpIsWaitedForThenEdited) {
  PutFile(ImageBytes(SampleRecord()));
  Hold(kReadWriteDenyAll, false, 3000);
  EXPECT_EQ(Run({"/C+"}), 0);
  EXPECT_GE(releasedAt_, 3000);
  NodeRecord want = SampleRecord();
  want.SetU8(nodefield::kPagePrompt.offset, 1);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
  EXPECT_FALSE(OnScreen("not found"));
}

TEST_F(NodeFile, FileHeldLongerThanTheRetriesIsAReadErrorNeverACreation) {
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  // Held without release, so the editor has to use up its retries. The y queued next would accept
  // a creation if the conflict were mistaken for a missing file.
  Hold(kReadWriteDenyAll, false, -1);
  Keys("y");
  const int64_t t0 = Clock().MonotonicMs();
  EXPECT_EQ(Run({"/C+"}), 1);
  const int64_t waited = Clock().MonotonicMs() - t0;
  EXPECT_GE(waited, 10000);
  EXPECT_LT(waited, 11000);
  EXPECT_EQ(Row(1), "An error has occurred reading TWNODE.DAT!");
  EXPECT_FALSE(OnScreen("not found"));
  uint16_t err = 0;
  testsupport::Coded(platform::dos::Close(held_), &err);
  // Marks the handle as closed, so that the destructor does not close the same number a second
  // time.
  held_ = -1;
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(NodeFile, LockedRecordIsReadOnceTheLockGoes) {
  PutFile(ImageBytes(SampleRecord()));
  // The sharing mode lets the editor open the file; it is the lock on bytes 0 to 255 that holds up
  // the read.
  Hold(kReadWriteDenyNone, true, 2200);
  EXPECT_EQ(Run({"/L-"}), 0);
  EXPECT_GE(releasedAt_, 2200);
  NodeRecord want = SampleRecord();
  want.SetU8(nodefield::kPrinterOn.offset, 0);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
}

TEST_F(NodeFile, RecordLockedForGoodIsNeverWrittenBlind) {
  // The record cannot be read for 10 seconds: nothing was read, so nothing may be written.
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  Hold(kReadWriteDenyNone, true, -1);
  EXPECT_EQ(Run({"/C+"}), 1);
  EXPECT_EQ(Row(1), "An error has occurred reading TWNODE.DAT!");
  uint16_t err = 0;
  testsupport::Coded(platform::dos::Close(held_), &err);
  held_ = -1;
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(NodeFile, RereadOfALockedRecordKeepsTheRecordInMemory) {
  // A record was read before; the next read meets another node's lock for 10 seconds and returns
  // quietly with the record as it was.
  PutFile(ImageBytes(SampleRecord()));
  NodeRecord inMemory = SampleRecord();
  inMemory.SetU8(nodefield::kNodeNumber.offset, 9);
  Hold(kReadWriteDenyNone, true, -1);
  const int64_t t0 = Clock().MonotonicMs();
  NodeEditor editor;
  const int code = platform::RunProgram([&] {
    TakeHomeDir(editor);
    editor.node = inMemory;
    // Stands for an earlier successful read. With the same lasting lock but no such read, the
    // start-up test above ends with exit code 1.
    editor.recordRead = true;
    ReadNodeRecord(editor);
  });
  EXPECT_EQ(code, 0);
  EXPECT_GE(Clock().MonotonicMs() - t0, 10000);
  EXPECT_EQ(editor.node, inMemory);
  EXPECT_FALSE(OnScreen("An error has occurred"));
}

TEST_F(NodeFile, CommandLineWriteThatCannotOpenEndsWithOne) {
  // Another node keeps the file open for reading and writing: reads go on, the write that wants
  // the file for itself is refused for the whole 10 seconds.
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  Hold(kReadWriteDenyNone, false, -1);
  const int64_t t0 = Clock().MonotonicMs();
  EXPECT_EQ(Run({"/C+"}), 1);
  EXPECT_GE(Clock().MonotonicMs() - t0, 10000);
  // The message tells that the switch was handled, not that it was saved: here it appears although
  // the write fails, and the exit code reports the failure.
  EXPECT_EQ(Row(5), "■ Page Bell Turned On!");
  EXPECT_FALSE(OnScreen("An error has occurred"));
  uint16_t err = 0;
  testsupport::Coded(platform::dos::Close(held_), &err);
  held_ = -1;
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(NodeFile, WriteWaitsForAnotherNodesWrite) {
  // The record is read at start-up; the other node then takes the file for itself until 4 s.
  PutFile(ImageBytes(SampleRecord()));
  bool taken = false;
  hookClock_.hook = [&](int64_t now) {
    uint16_t err = 0;
    // A failed open leaves taken false, so the next clock call tries again. Once true, it keeps
    // the file from being taken a second time after the release.
    if (!taken && held_ < 0) {
      held_ = testsupport::Coded(platform::dos::Open("TWNODE.DAT", kReadWriteDenyAll), &err);
      taken = held_ >= 0;
    } else if (taken && held_ >= 0 && now >= 4000) {
      testsupport::Coded(platform::dos::Close(held_), &err);
      held_ = -1;
      releasedAt_ = now;
    }
  };
  platform::SetClock(&hookClock_);
  // Toggle A, then leave: the write on leaving meets the held file and waits.
  Keys("TAQQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(releasedAt_, 4000);
  NodeRecord want = SampleRecord();
  want.SetU8(nodefield::kPrinterOn.offset, 0);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
}

TEST_F(NodeFile, MenuWriteThatFailsIsReportedNotHidden) {
  PutFile(ImageBytes(SampleRecord()));
  hookClock_.hook = [&](int64_t) {
    uint16_t err = 0;
    if (held_ < 0)
      held_ = testsupport::Coded(platform::dos::Open("TWNODE.DAT", kReadWriteDenyAll), &err);
  };
  platform::SetClock(&hookClock_);
  Keys("TAQ");
  // This key arrives 12 seconds after the one before, later than the 10 seconds of retries, so the
  // message is on the screen before the editor leaves.
  screen_.keys().TypeAfter(12000, "Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(11), "TWNODE.DAT could not be written - the changes are not saved!");
  uint16_t err = 0;
  testsupport::Coded(platform::dos::Close(held_), &err);
  held_ = -1;
  EXPECT_EQ(FileBytes(), ImageBytes(SampleRecord()));
}

// The retry rule itself.
struct RetryCase {
  const char* name;
  int retryMs;
  std::vector<int> results;  // results of the attempts in order; the last one repeats
  platform::DateTime start;
  int wantResult;
  int64_t wantMinMs, wantMaxMs;  // time from the first attempt to the last
};

void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << c.name;
}

class Retry : public NodeFile, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, WaitsBetweenConflictsForTenSeconds) {
  const RetryCase& c = GetParam();
  Clock().Set(c.start);
  std::vector<int64_t> at;
  // Result 5 is the one that is retried; the table expects another result to be returned at once.
  const int result = bbsdata::RetryWhileDenied(10, c.retryMs, [&] {
    at.push_back(Clock().MonotonicMs());
    // The attempt is already counted in at. With four results, attempt 1 takes index 0 and attempt
    // 5 takes min(5, 4) - 1 = 3, the last one again.
    return c.results[std::min(at.size(), c.results.size()) - 1];
  });
  EXPECT_EQ(result, c.wantResult);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], c.retryMs);
  EXPECT_GE(at.back() - at.front(), c.wantMinMs);
  EXPECT_LE(at.back() - at.front(), c.wantMaxMs);
}

constexpr platform::DateTime kNoon{2026, 12, 20, 0, 12, 0, 0, 0};
// Five seconds before midnight, so the 10 seconds run into the next day and a limit based on the
// time of day would go wrong.
constexpr platform::DateTime kBeforeMidnight{2026, 12, 20, 0, 23, 59, 55, 0};

// When every attempt fails, the last one falls at 10 seconds or less than one interval later: 16
// waits of 625 ms or 20 of 500 ms give exactly 10000. Success on the fourth attempt takes three
// waits, 3 * 625 = 1875 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, Retry,
    ::testing::Values(RetryCase{"OpenGivesUp", 625, {5}, kNoon, 5, 10000, 10624},
                      RetryCase{"ReadGivesUp", 500, {5}, kNoon, 5, 10000, 10499},
                      RetryCase{"AcrossMidnight", 625, {5}, kBeforeMidnight, 5, 10000, 10624},
                      RetryCase{"SucceedsOnFourth", 625, {5, 5, 5, 0}, kNoon, 0, 1875, 1875},
                      RetryCase{"OtherErrorAtOnce", 625, {2}, kNoon, 2, 0, 0},
                      RetryCase{"OtherErrorAfterConflict", 500, {5, 100}, kNoon, 100, 500, 500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeFile, MenuWriteKeepsWhatACommandLineRunChangedMeanwhile) {
  PutFile(ImageBytes(SampleRecord()));
  // While the sysop is in the toggle screen, "twnodcfg /B9600" runs on another console.
  NodeRecord other = SampleRecord();
  other.setBaudRate(9600);
  screen_.backend().OnKey([&](size_t key) {
    if (key == 1) drive_.Put("TWNODE.DAT", ImageBytes(other));
  });
  Keys("TAQQ");
  EXPECT_EQ(Run(), 0);
  // The expected record is the other run's, with just the toggled field changed. Writing back the
  // whole copy read at start-up would undo the new baud rate.
  NodeRecord want = other;
  want.SetU8(nodefield::kPrinterOn.offset, 0);
  EXPECT_EQ(FileRecord().baudRate(), 9600);
  EXPECT_FALSE(FileRecord().printerOn());
  EXPECT_EQ(FileBytes(), ImageBytes(want));
}

TEST_F(NodeFile, FailedCreationLeavesNoFileToBeRefusedLater) {
  {
    // Less than the 256 bytes of a record, so the write cannot complete. The limit ends with this
    // block, before the second run. A partial file left behind would be refused as a read error,
    // as the Short100 case shows.
    testsupport::FileSizeLimit limit(100);  // as a full disk would
    Keys("y");
    EXPECT_NE(Run({"/C-"}), 0);
  }
  EXPECT_FALSE(Exists("TWNODE.DAT"));
  // The next run offers the creation again, and it succeeds.
  screen_.console().ClrScr();
  Keys("y");
  EXPECT_EQ(Run({"/C-"}), 0);
  EXPECT_EQ(Row(5), "TWNODE.DAT not found!");
  EXPECT_EQ(FileBytes().size(), 256u);
}

}  // namespace
}  // namespace nodecfg
