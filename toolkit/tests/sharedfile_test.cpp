/*
 * Checks the shared file helpers on real files of a scratch drive: open modes, handle operations
 * and the text streams. The stream tests bind a variable with AssignShared, open it, read the I/O
 * result, and then compare the file's bytes, often only after Close because written text waits in
 * a buffer. Conflicts come from a second handle in this process or from a Holder that acts as
 * another node on command. The DOS version, the I/O result and the file mode outlive a single
 * call, so tests that change them must put them back.
 */
#include "toolkit/sharedfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"
#include "testsupport/holder.h"
#include "testsupport/scratchdrive.h"

namespace {

namespace dos = platform::dos;
using testsupport::Holder;
using testsupport::ScratchDrive;

// Starts each test on DOS 6.22 with no I/O result pending from before, and restores the version
// afterwards, since one test changes it. The run-time's file mode is not restored here.
class SharedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive.ok());
    dos::SetDosVersion({6, 22});
    platform::IOResult();
  }
  void TearDown() override { dos::SetDosVersion({6, 22}); }
  // Error of an open by this process, closing the handle again.
  uint16_t OpenError(const char* name, uint8_t mode) {
    // A successful probe is closed at once, otherwise its own sharing mode would disturb the next
    // open. Success gives 0.
    const toolkit::Result<int> h = toolkit::OpenShared(name, mode);
    if (h) toolkit::CloseShared(h.value);
    return h.code;
  }
  ScratchDrive drive;
};

TEST_F(SharedFile, ShareModesFollowTheDosVersion) {
  struct Case {
    uint8_t major;
    uint8_t modes[6];
  };
  // From DOS 3 on the sharing value is shifted left by 4 and joined with the access: type 5 is 4
  // and 2, giving 0x42. DOS 2 has no sharing bits, so the same type gives 0x02.
  const Case cases[] = {
      {2, {0x00, 0x01, 0x02, 0x00, 0x01, 0x02}},
      {3, {0x20, 0x11, 0x02, 0x40, 0x41, 0x42}},
      {6, {0x20, 0x11, 0x02, 0x40, 0x41, 0x42}},
  };
  for (const Case& c : cases) {
    dos::SetDosVersion({c.major, 10});
    for (uint8_t type = 0; type < 6; ++type) {
      SCOPED_TRACE("DOS " + std::to_string(c.major) + " type " + std::to_string(type));
      // 0x77 is not among the expected modes, so a known type that fell through to the fallback
      // would show.
      EXPECT_EQ(toolkit::OpenModeOf(type, 0x77), c.modes[type]);
    }
  }
  for (uint8_t type : {6, 7, 255}) EXPECT_EQ(toolkit::OpenModeOf(type, 0x20), 0x20) << int(type);
}

TEST_F(SharedFile, NamesLongerThan64CharactersAreRefused) {
  // Eight bytes more than the promised size, filled with a marker, so that writes beyond the name
  // can be seen.
  char buf[toolkit::kNameBufferSize + 8];
  std::memset(buf, '#', sizeof buf);
  // 3 + 57 + 4 = 64 characters, the longest name accepted.
  const std::string name64 = "C:\\" + std::string(57, 'N') + ".TXT";
  ASSERT_EQ(name64.size(), 64u);
  EXPECT_TRUE(toolkit::ToAsciiz(name64, buf));
  EXPECT_EQ(std::string(buf), name64);
  // The zero goes to index 64; the spare byte at 65 stays untouched.
  EXPECT_EQ(buf[65], '#');
  std::memset(buf, '#', sizeof buf);
  EXPECT_FALSE(toolkit::ToAsciiz(name64 + "X", buf));
  EXPECT_EQ(buf[0], 0);
  // A refusal writes the first byte and leaves the second as it was.
  EXPECT_EQ(buf[1], '#');

  const std::string long300(300, 'A');
  const toolkit::Result<int> tooLong = toolkit::OpenShared(long300.c_str(), 0x40);
  EXPECT_EQ(tooLong.value, -1);
  EXPECT_EQ(tooLong.code, dos::kErrPathNotFound);
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, long300);
  // A name that is too long is reported by the open, not by the assignment.
  f.Rewrite();
  EXPECT_EQ(platform::IOResult(), dos::kErrPathNotFound);
  EXPECT_EQ(f.handle, -1);
}

TEST_F(SharedFile, HandleOperationsRecordTheirErrors) {
  const toolkit::Result<int> missing = toolkit::OpenShared("MISSING.DAT", 0x40);
  EXPECT_EQ(missing.value, -1);
  EXPECT_EQ(missing.code, dos::kErrFileNotFound);
  const toolkit::Result<int> created = toolkit::CreateShared("REC.DAT");
  const int h = created.value;
  // Handles 0 to 4 are the standard ones, so a new file gets 5 or higher.
  ASSERT_GE(h, 5);
  EXPECT_EQ(created.code, 0);
  EXPECT_EQ(toolkit::WriteShared(h, "0123456789", 10).value, 10);
  // Four back from the end of 10 bytes is position 6, so the read of 8 below gets only the last 4.
  EXPECT_EQ(toolkit::SeekShared(h, -4, 2).value, 6);
  char buf[8] = {};
  EXPECT_EQ(toolkit::ReadShared(h, buf, 8).value, 4);
  EXPECT_EQ(std::string(buf), "6789");
  // The range may reach beyond the 10 bytes of the file.
  EXPECT_EQ(toolkit::LockRegion(h, toolkit::kRegionLock, 0, 256).code, 0);
  // An unlock must name the range exactly as it was locked; part of it is refused.
  EXPECT_EQ(toolkit::LockRegion(h, toolkit::kRegionUnlock, 0, 100).code, dos::kErrLockViolation);
  EXPECT_EQ(toolkit::LockRegion(h, 2, 0, 256).code, dos::kErrInvalidFunction);
  EXPECT_EQ(toolkit::CloseShared(h).code, 0);
  EXPECT_EQ(toolkit::CloseShared(h).code, dos::kErrInvalidHandle);
  for (int std = 0; std <= 4; ++std) EXPECT_EQ(toolkit::CloseShared(std).code, 0) << std;
}

// Appends "NEW" to a file of the given bytes (nullptr: no file) and returns the file.
std::string AppendTo(ScratchDrive& drive, const std::string* before) {
  if (before) drive.Put("LIST.TXT", *before);
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "LIST.TXT");
  f.Append();
  EXPECT_EQ(platform::IOResult(), 0);
  f.Write("NEW");
  f.Close();
  EXPECT_EQ(platform::IOResult(), 0);
  return drive.Get("LIST.TXT");
}

TEST_F(SharedFile, AppendingStartsAtTheEndMarkOfTheLastBlock) {
  auto withMark = [](size_t size, std::vector<size_t> marks) {
    std::string s(size, 'o');
    for (size_t m : marks) s[m] = 0x1A;
    return s;
  };
  struct Case {
    const char* what;
    std::string before;
    size_t at;  // offset the new text starts at
  };
  // The last block is the one that holds the last byte. For 300 bytes that is byte 299, so the
  // search runs from 256 to 299 and a mark at 100 is ordinary content. For 256 bytes the last byte
  // is 255 and the search starts at 128, not at an empty block at 256.
  const Case cases[] = {
      {"empty file", "", 0},
      {"mark at 290 of 300", withMark(300, {290}), 290},
      {"no mark in 300", withMark(300, {}), 300},
      {"mark before the last block only", withMark(300, {100}), 300},
      {"first mark of the last block", withMark(300, {100, 260, 290}), 260},
      {"256 bytes: block 128..255", withMark(256, {200}), 200},
      {"256 bytes, mark in the first block only", withMark(256, {100}), 256},
      {"mark on the last byte", withMark(128, {127}), 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = AppendTo(drive, &c.before);
    // Whatever stood from the mark on is gone: 300 bytes with a mark at 290 become 293.
    EXPECT_EQ(after, c.before.substr(0, c.at) + "NEW");
  }
  drive.Put("OTHER.TXT", "");
  std::error_code ec;
  std::filesystem::remove(drive.Host("LIST.TXT"), ec);
  // Without a file, Append creates one instead of failing.
  EXPECT_EQ(AppendTo(drive, nullptr), "NEW");
}

TEST_F(SharedFile, AppendingKeepsWhatAnotherNodeAppendsMeanwhile) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // The other node's text lands at the old end too; the later writer overwrites its start, but
  // the rest of it stays unless the stream had an old tail behind an end mark to cut.
  const Case cases[] = {
      {"no end mark", "OLD\r\n", "OLD\r\nNEW\r\n1\r\nOTHER2\r\n"},
      {"old bytes behind the mark", "OLD\r\n\x1Ajunk", "OLD\r\nNEW\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive.Put("TWFILES.BBS", c.before);
    toolkit::SharedTextFile f;
    toolkit::AssignShared(f, "TWFILES.BBS");
    f.Append();
    ASSERT_EQ(platform::IOResult(), 0);
    uint16_t err = 0;
    // This open succeeds only because the stream appends with deny none by default.
    const int other = testsupport::Coded(dos::Open("TWFILES.BBS", 0x42), &err);
    ASSERT_GE(other, 5);
    testsupport::Coded(dos::Seek(other, 5, 0), &err);
    EXPECT_EQ(testsupport::Coded(dos::Write(other, "OTHER1\r\nOTHER2\r\n", 16), &err), 16);
    testsupport::Coded(dos::Close(other), &err);
    // The line waits in the buffer until Close, so it is written after the other node's text.
    f.WriteLn("NEW");
    f.Close();
    EXPECT_EQ(drive.Get("TWFILES.BBS"), c.after);
  }
}

TEST_F(SharedFile, TextReachesTheFileOnlyWhenTheBufferFillsOrTheStreamCloses) {
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "OUT.TXT");
  EXPECT_EQ(f.handle, -1);
  EXPECT_FALSE(drive.Exists("OUT.TXT"));  // assigning touches nothing
  f.Rewrite();
  ASSERT_EQ(platform::IOResult(), 0);
  // Seven bytes with the line end; the 120 that follow make 127, one short of the 128-byte buffer.
  f.WriteLn("HELLO");
  EXPECT_EQ(drive.Get("OUT.TXT"), "");
  f.Write(std::string(120, 'x'));  // 127 bytes in the buffer
  EXPECT_EQ(drive.Get("OUT.TXT"), "");
  // "y" fills the buffer and sends 128 bytes to the file; "z" waits for Close.
  f.Write("yz");
  EXPECT_EQ(drive.Get("OUT.TXT").size(), 128u);
  f.Close();
  EXPECT_EQ(drive.Get("OUT.TXT"), "HELLO\r\n" + std::string(120, 'x') + "yz");
}

TEST_F(SharedFile, StreamsLeaveTheRunTimesFileModeAsItIs) {
  // 0x1A ends a text file for reading, so the loop below must see two lines and nothing of
  // "hidden".
  drive.Put("IN.TXT", "ONE\r\nTWO\x1Ahidden\r\n");
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "IN.TXT");
  platform::FileMode() = 0x42;
  f.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(platform::FileMode(), 0x42);
  std::vector<std::string> lines;
  std::string line;
  while (!f.Eof()) {
    f.ReadLn(line);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ONE", "TWO"}));
  // Changed while the stream is open, to show that Close does not bring back an earlier value.
  platform::FileMode() = 0x40;
  f.Close();
  EXPECT_EQ(platform::FileMode(), 0x40);

  platform::FileMode() = 0x40;
  // Close keeps the binding, so the variable can be opened again without another AssignShared.
  f.Rewrite();  // rewriting ignores the open mode: the file is opened read/write
  ASSERT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(platform::FileMode(), 0x40);
  f.WriteLn("X");
  f.Close();
  EXPECT_EQ(drive.Get("IN.TXT"), "X\r\n");

  toolkit::SharedTextFile missing;
  toolkit::AssignShared(missing, "NONE.TXT");
  platform::FileMode() = 0x40;
  missing.Reset();
  EXPECT_EQ(platform::IOResult(), dos::kErrFileNotFound);
  EXPECT_EQ(missing.handle, -1);
  EXPECT_EQ(missing.mode, toolkit::SharedTextFile::Mode::kClosed);
  EXPECT_EQ(platform::FileMode(), 0x40);
  // Put back by hand, because the setting would otherwise carry over into later tests.
  platform::FileMode() = 2;
}

TEST_F(SharedFile, StreamOpensUseTheModeTypeSettings) {
  drive.Put("DOOR.TXT", "x\r\n");
  struct Case {
    uint8_t readType;
    uint8_t laterMode;  // a later open by someone else while the stream reads
    uint16_t err;
  };
  // Both opens must accept each other. 0x12 denies all access and so fails against a stream
  // already reading. 0x20 beside a deny-write reader passes, as both only read. In the last case
  // the stream also has write access, which 0x22 wants to deny.
  const Case cases[] = {
      {toolkit::kModeReadDenyNone, 0x42, 0},      {toolkit::kModeReadDenyNone, 0x12, 5},
      {toolkit::kModeReadDenyWrite, 0x41, 5},     {toolkit::kModeReadDenyWrite, 0x20, 0},
      {toolkit::kModeReadWriteDenyNone, 0x22, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.readType) + " then " + std::to_string(c.laterMode));
    toolkit::SharedTextFile f;
    toolkit::AssignShared(f, "DOOR.TXT", {.read = c.readType});
    f.Reset();
    ASSERT_EQ(platform::IOResult(), 0);
    // Sharing rules hold between two handles of the same process as well.
    EXPECT_EQ(OpenError("DOOR.TXT", c.laterMode), c.err);
    f.Close();
  }
  // Appending in compatibility mode keeps sharing opens out until the stream closes.
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "DOOR.TXT", {.append = toolkit::kModeCompatible});
  f.Append();
  ASSERT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(OpenError("DOOR.TXT", 0x40), 5);
  f.Close();
  EXPECT_EQ(OpenError("DOOR.TXT", 0x40), 0);
}

TEST_F(SharedFile, ARewrittenStreamKeepsOtherNodesOut) {
  drive.Put("TWGUESS.TOP", "old\r\n");
  Holder node(drive.dir());
  ASSERT_TRUE(node.running());
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "TWGUESS.TOP");
  f.Rewrite();
  ASSERT_EQ(platform::IOResult(), 0);
  f.WriteLn("new");
  // Even a reader that denies nothing is refused, because the rewritten file is held in
  // compatibility mode.
  EXPECT_EQ(node.Cmd("open TWGUESS.TOP 0x40"), "err 5");
  EXPECT_EQ(node.Cmd("open TWGUESS.TOP 0x42"), "err 5");
  f.Close();
  // A successful open answers "ok " and the handle, which is why the handle is taken from
  // character 3 on.
  const std::string reply = node.Cmd("open TWGUESS.TOP 0x40");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;

  // While another node reads with deny-write, rewriting and appending fail with 5 and the file
  // keeps its text.
  EXPECT_EQ(node.Cmd("close " + reply.substr(3)), "ok");
  // 0x20 is read access with deny write.
  const std::string held = node.Cmd("open TWGUESS.TOP 0x20");
  ASSERT_EQ(held.rfind("ok ", 0), 0u) << held;
  // The refusal has to come before the file is truncated, as the text is compared below.
  f.Rewrite();
  EXPECT_EQ(platform::IOResult(), 5);
  f.Append();
  EXPECT_EQ(platform::IOResult(), 5);
  EXPECT_EQ(drive.Get("TWGUESS.TOP"), "new\r\n");
}

TEST_F(SharedFile, AReadBlockedByAnotherNodesLockIsReported) {
  drive.Put("TWFILES.BBS", std::string(200, 'a') + "\r\n");
  Holder node(drive.dir());
  ASSERT_TRUE(node.running());
  const std::string reply = node.Cmd("open TWFILES.BBS 0x42");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  // Bytes 128 to 255 are locked, so the first 128-byte block can still be read and Reset succeeds.
  // The line is 200 characters long, so ReadLn has to enter the locked part.
  ASSERT_EQ(node.Cmd("lock " + reply.substr(3) + " 128 128"), "ok");
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "TWFILES.BBS");
  f.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  std::string line;
  f.ReadLn(line);
  // The stream reports 5 here, not the lock violation code 33.
  EXPECT_EQ(platform::IOResult(), dos::kErrAccessDenied);
  f.Close();
}

TEST_F(SharedFile, AppendingFailsWhenTheLastBlockIsLockedAndTheFileStays) {
  // 290 + 1 + 9 = 300 bytes with the mark at 290. The last block is therefore 256 to 299, exactly
  // the 44 bytes locked below.
  const std::string before = std::string(290, 'a') + "\x1A" + std::string(9, 'b');
  drive.Put("TWFILES.BBS", before);
  Holder node(drive.dir());
  ASSERT_TRUE(node.running());
  const std::string reply = node.Cmd("open TWFILES.BBS 0x42");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  ASSERT_EQ(node.Cmd("lock " + reply.substr(3) + " 256 44"), "ok");
  {
    toolkit::SharedTextFile f;
    toolkit::AssignShared(f, "TWFILES.BBS");
    // Append must read the last block to find the mark. Without that read it cannot know where to
    // start, so it fails and leaves the stream closed.
    f.Append();
    EXPECT_EQ(platform::IOResult(), dos::kErrAccessDenied);
    EXPECT_EQ(f.mode, toolkit::SharedTextFile::Mode::kClosed);
    EXPECT_EQ(drive.Get("TWFILES.BBS"), before);
  }
  EXPECT_EQ(node.Cmd("unlock " + reply.substr(3) + " 256 44"), "ok");
  toolkit::SharedTextFile f;
  toolkit::AssignShared(f, "TWFILES.BBS");
  // The other node still has the file open, so the lock alone was what stopped the first attempt.
  f.Append();
  ASSERT_EQ(platform::IOResult(), 0);
  f.Write("NEW");
  f.Close();
  EXPECT_EQ(drive.Get("TWFILES.BBS"), std::string(290, 'a') + "NEW");
}

TEST_F(SharedFile, EraseAndRenameThroughTheVariable) {
  // The usual way to replace a list: the new one is written under a temporary name, the old one
  // erased and the new one renamed.
  drive.Put("TWFILES.$$$", "new\r\n");
  drive.Put("TWFILES.BBS", "old\r\n");
  toolkit::SharedTextFile oldList, newList;
  toolkit::AssignShared(oldList, "TWFILES.BBS");
  toolkit::AssignShared(newList, "TWFILES.$$$");
  oldList.Erase();
  EXPECT_EQ(platform::IOResult(), 0);
  newList.Rename("TWFILES.BBS");
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_FALSE(drive.Exists("TWFILES.$$$"));
  EXPECT_EQ(drive.Get("TWFILES.BBS"), "new\r\n");
  // The variable is bound to a name, not to a certain file, so this erases the list that was just
  // renamed. The next Erase finds nothing.
  oldList.Erase();
  EXPECT_EQ(platform::IOResult(), 0);
  oldList.Erase();
  EXPECT_EQ(platform::IOResult(), dos::kErrFileNotFound);
}

}  // namespace
