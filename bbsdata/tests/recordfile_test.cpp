/*
 * Exercises reading, writing and creating the fixed-size record files against real files in a
 * scratch drive. Put and Get reach the host files directly, going round the functions under test,
 * so what a test prepares or checks on disk does not depend on them. HoldLocked plays a second
 * node by keeping its own handle open with record 0 locked. The fixture installs its own clock for
 * the length of each test, so waits are measured on that clock.
 */
#include "bbsdata/recordfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"
#include "testsupport/faults.h"
#include "testsupport/scratchdrive.h"

namespace bbsdata {
namespace {

using Bytes = std::vector<uint8_t>;

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() : clock_(platform::DateTime{2026, 12, 20, 0, 12, 0, 0, 0}) {
    platform::SetClock(&clock_);
  }
  // The held handle is closed while the scratch drive still exists, and the clock is taken out
  // before clock_, which the runtime points to, is destroyed.
  ~RecordFileTest() override {
    if (held_ >= 0) testsupport::Coded(platform::dos::Close(held_), &err_);
    platform::SetClock(nullptr);
  }
  // ASSERT macros return from the function they stand in, which a constructor does not allow, so
  // the drive is checked here.
  void SetUp() override {
    ASSERT_TRUE(drive_.ok()) << drive_.why();
    dir_ = drive_.dir();
  }
  // Any earlier content is cut off first, because ofstream truncates on opening. The stream is a
  // temporary, so the file is written out and closed when the statement ends.
  void Put(const Bytes& bytes, const char* name = "TWNODE.DAT") {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file also comes back as empty bytes, so tests that must tell the two apart ask
  // exists().
  Bytes Get(const char* name = "TWNODE.DAT") {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Another node: the file open read/write deny-none, record 0 locked.
  void HoldLocked() {
    held_ = testsupport::Coded(platform::dos::Open("TWNODE.DAT", 0x42), &err_);
    ASSERT_GE(held_, 0);
    ASSERT_TRUE(
        testsupport::Coded(platform::dos::LockRange(held_, 0, kNodeRecordSize, false), &err_));
  }
  // Byte i is seed + i modulo 256, so patterns of two different seeds differ at every position and
  // a single wrong byte shows.
  static Bytes Pattern(uint8_t seed) {
    Bytes b(kNodeRecordSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + i);
    return b;
  }

  platform::TestClock clock_;
  testsupport::ScratchDrive drive_;
  std::filesystem::path dir_;
  // Negative means nothing is held; 0 counts as a valid handle.
  int held_ = -1;
  uint16_t err_ = 0;
};

TEST_F(RecordFileTest, ReadResultsAndTheRecordIsTakenOnlyWhole) {
  struct Case {
    const char* name;
    std::optional<Bytes> file;  // none: no file
    // 0 means no error. The missing file has wantRead 0 because its failure is reported in open
    // alone.
    int wantOpen, wantRead;
  };
  const Case cases[] = {
      {"missing", std::nullopt, platform::dos::kErrFileNotFound, 0},
      {"short", Bytes(100, 7), 0, platform::kErrDiskRead},
      {"empty", Bytes{}, 0, platform::kErrDiskRead},
      {"whole", Pattern(1), 0, 0},
      {"longer",
       [] {
         Bytes b = Pattern(2);
         // The 9s lie beyond the record and must not turn up in it, nor make the read fail.
         b.resize(600, 9);
         return b;
       }(),
       0, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "TWNODE.DAT");
    if (c.file) Put(*c.file);
    NodeRecord r;
    // A value set beforehand lets the comparison with before show that a failed read neither fills
    // part of the record nor resets it.
    r.setNodeNumber(77);
    const NodeRecord before = r;
    const ReadResult got = ReadNodeRecord(r);
    EXPECT_EQ(got.open, c.wantOpen) << c.name;
    EXPECT_EQ(got.read, c.wantRead) << c.name;
    if (got.ok())
      EXPECT_EQ(Bytes(r.bytes().begin(), r.bytes().end()),
                Bytes(c.file->begin(), c.file->begin() + kNodeRecordSize))
          << c.name;
    else
      EXPECT_EQ(r, before) << c.name;
  }
}

// The default options must give up with the clock still at t0; the node editor's retry rule must
// use up at least 10 seconds of clock time before it reports the same error.
TEST_F(RecordFileTest, LockedRecordIsRefusedAtOnceOrAfterTheRetryRule) {
  Put(Pattern(3));
  HoldLocked();
  for (const ReadOptions& o :
       {ReadOptions{}, ReadOptions{toolkit::kModeReadWriteDenyNone, kNodeEditorRetry}}) {
    const int64_t t0 = clock_.MonotonicMs();
    NodeRecord r;
    const ReadResult got = ReadNodeRecord(r, o);
    // The holder opened the file deny-none, so opening works and the lock is met at the read.
    EXPECT_EQ(got.open, 0);
    EXPECT_EQ(got.read, platform::dos::kErrAccessDenied);
    const int64_t waited = clock_.MonotonicMs() - t0;
    if (o.retry.seconds == 0)
      EXPECT_EQ(waited, 0);
    else
      EXPECT_GE(waited, 10000);
  }
}

TEST_F(RecordFileTest, WriteUnderAnotherNodesLockFailsOnlyWhenTheLockIsRequired) {
  for (bool required : {true, false}) {
    Put(Pattern(4));
    HoldLocked();
    // An all-zero image differs from Pattern(4), so bytes that reached the disk in spite of the
    // lock would show in Get().
    NodeRecord r(NodeRecord::Image{});
    r.setNodeNumber(5);
    WriteOptions o;
    o.lockRequired = required;
    const WriteResult w = WriteRecordFile(kNodeFileName, r.bytes(), o);
    testsupport::Coded(platform::dos::Close(held_), &err_);
    // Without this the destructor would close the same handle a second time; the next round takes
    // a new one.
    held_ = -1;
    if (required) {
      // A required lock stops the write at the lock step; without the requirement it goes on and
      // fails one step later, at the write.
      EXPECT_EQ(w.failed, WriteResult::Step::kLock);
      EXPECT_EQ(Get(), Pattern(4));
    } else {
      // The other node's lock covers the bytes themselves, so the write still meets it.
      EXPECT_FALSE(w.ok());
      EXPECT_EQ(w.failed, WriteResult::Step::kWrite);
      EXPECT_EQ(Get(), Pattern(4));
    }
  }
}

TEST_F(RecordFileTest, WriteMergesWithWhatIsOnDiskUnderTheLock) {
  Put(Pattern(5));
  NodeRecord r(NodeRecord::Image{});
  Bytes seen;
  WriteOptions o;
  // The callback changes r, whose bytes were handed to WriteRecordFile as the data to write, so
  // what it leaves there is what must reach the disk. seen keeps a copy for checking after the
  // call.
  o.mergeWithDisk = [&](std::span<const uint8_t> onDisk) {
    seen.assign(onDisk.begin(), onDisk.end());
    std::copy(onDisk.begin(), onDisk.end(), r.bytes().begin());
    r.setNodeNumber(200);
  };
  ASSERT_TRUE(WriteRecordFile(kNodeFileName, r.bytes(), o).ok());
  EXPECT_EQ(seen, Pattern(5));
  Bytes want = Pattern(5);
  // 200 fits in one byte, so the expected file is Pattern(5) with a single byte replaced.
  want[nodefield::kNodeNumber.offset] = 200;
  EXPECT_EQ(Get(), want);
}

// Writing must not create the file as a side effect; that is left to CreateRecordFile.
TEST_F(RecordFileTest, MissingFileIsAnOpenFailureOfTheWrite) {
  NodeRecord r;
  const WriteResult w = WriteRecordFile(kNodeFileName, r.bytes(), {});
  EXPECT_EQ(w.failed, WriteResult::Step::kOpen);
  EXPECT_EQ(w.code, platform::dos::kErrFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TWNODE.DAT"));
}

TEST_F(RecordFileTest, CreationWritesTheRecordOrAnEmptyFile) {
  const SystemRecord sys = DefaultSystemRecord("12-20-26");
  EXPECT_EQ(CreateRecordFile(kSystemFileName, sys.bytes()), 0);
  EXPECT_EQ(Get("TWSYSTEM.DAT"), Bytes(sys.bytes().begin(), sys.bytes().end()));
  // An empty span asks for a file of length 0.
  EXPECT_EQ(CreateRecordFile(kNodeFileName, {}), 0);
  EXPECT_EQ(Get("TWNODE.DAT"), Bytes{});
}

// A replaced file passes on its owner, group and permissions, but never opens a file made closed
// to other users to them.
TEST_F(RecordFileTest, ARecordFileMadeForOwnerAndGroupStaysClosedToOthers) {
  // With a usual mask such as 022 the system would clear permission bits itself and blur the
  // result. The mask belongs to the whole process, so it is put back at the end.
  const mode_t savedMask = ::umask(0);
  const SystemRecord sys = DefaultSystemRecord("12-20-26");
  for (const bool leftEmpty : {false, true}) {
    std::filesystem::remove(dir_ / "TWSYSTEM.DAT");
    if (leftEmpty) {
      Put({}, "TWSYSTEM.DAT");
      // 0664 lets other users read. Taking over these permissions unchanged would give 0664 again,
      // while 0660 keeps the owner and group bits and drops the rest.
      std::filesystem::permissions(dir_ / "TWSYSTEM.DAT", std::filesystem::perms(0664));
    }
    EXPECT_EQ(
        CreateRecordFile(kSystemFileName, sys.bytes(), platform::dos::HostAccess::kOwnerAndGroup),
        0);
    const auto perms = std::filesystem::status(dir_ / "TWSYSTEM.DAT").permissions();
    EXPECT_EQ(static_cast<int>(perms) & 0777, 0660) << leftEmpty;
  }
  ::umask(savedMask);
}

// The size limit of 100 bytes is smaller than the system record, so creation fails while writing.
// Whatever was there before, no file, an empty one or a full one, must survive, and no temporary
// file may stay behind.
TEST_F(RecordFileTest, FailedCreationLeavesTheFileAsItWas) {
  const SystemRecord sys = DefaultSystemRecord("12-20-26");
  const std::optional<Bytes> cases[] = {std::nullopt, Bytes{}, Pattern(7)};
  for (const auto& before : cases) {
    std::filesystem::remove(dir_ / "TWSYSTEM.DAT");
    if (before) Put(*before, "TWSYSTEM.DAT");
    int code = 0;
    {
      // The inner block ends the limit before the checks and before the next round's Put, which
      // may write more than 100 bytes.
      testsupport::FileSizeLimit limit(100);
      code = CreateRecordFile(kSystemFileName, sys.bytes());
    }
    EXPECT_NE(code, 0);
    EXPECT_EQ(std::filesystem::exists(dir_ / "TWSYSTEM.DAT"), before.has_value());
    if (before) {
      EXPECT_EQ(Get("TWSYSTEM.DAT"), *before);
    }
    // Nothing else is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before ? 1 : 0);
  }
}

// Creation has to put a new file in place of the old one. Were the record written into the
// existing file, the reader's handle would see it and the one-byte read would return 1 instead of
// 0.
TEST_F(RecordFileTest, CreationReplacesAFileAnotherNodeHasOpen) {
  Put({}, "TWSYSTEM.DAT");  // left empty by an earlier failure
  uint16_t err = 0;
  const int reader = testsupport::Coded(platform::dos::Open("TWSYSTEM.DAT", 0x40), &err);
  ASSERT_GE(reader, 0);
  const SystemRecord sys = DefaultSystemRecord("12-20-26");
  EXPECT_EQ(CreateRecordFile(kSystemFileName, sys.bytes()), 0);
  EXPECT_EQ(Get("TWSYSTEM.DAT"), Bytes(sys.bytes().begin(), sys.bytes().end()));
  uint8_t b = 0;
  EXPECT_EQ(testsupport::Coded(platform::dos::Read(reader, &b, 1), &err),
            0);  // the reader still has the old, empty file
  testsupport::Coded(platform::dos::Close(reader), &err);
}

}  // namespace
}  // namespace bbsdata
