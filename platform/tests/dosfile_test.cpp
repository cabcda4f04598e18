/*
 * Drives platform::RecordFile and platform::TextFile through opening, reading, writing, appending,
 * renaming and erasing of real files on a scratch drive. Outcomes are taken from the pending code
 * that platform::IOResult() fetches, so a check belongs right behind the operation it judges.
 * Files are prepared and inspected from the host side through the drive object, independently of
 * the file variables. The last test follows a failure on into LastIoFailure and the closing line
 * of a run-time error.
 */
#include "platform/dos/dosfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"
#include "testsupport/holder.h"
#include "testsupport/scratchdrive.h"

namespace {

using testsupport::ScratchDrive;

class DosFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive.ok());
    // FileMode is shared by the whole process and one test sets it to 0x40; 2 puts back read/write
    // access, so the order of tests does not matter.
    platform::FileMode() = 2;
    // Fetches a code an earlier test may have left pending, which would otherwise be taken for the
    // result of this test's first operation.
    platform::IOResult();
  }
  ScratchDrive drive;
};

std::vector<std::string> ReadAll(platform::TextFile& f) {
  std::vector<std::string> lines;
  std::string line;
  // The cap of 100 lines turns an Eof that stays false into a failed comparison instead of an
  // endless loop.
  while (!f.Eof() && lines.size() < 100) {
    f.ReadLn(line);
    EXPECT_EQ(platform::IOResult(), 0);
    lines.push_back(line);
  }
  return lines;
}

TEST_F(DosFile, RecordsAreReadAndWrittenWhole) {
  platform::RecordFile f;
  f.Assign("AREAS.DAT", 256);
  // Reset opens only what exists, so it gives 2 and leaves the variable closed; Rewrite then
  // creates the file under the same Assign.
  f.Reset();
  EXPECT_EQ(platform::IOResult(), 2);
  EXPECT_FALSE(f.IsOpen());
  f.Rewrite();
  ASSERT_EQ(platform::IOResult(), 0);
  std::string rec(256, ' ');
  for (char c : {'a', 'b', 'c'}) {
    rec.assign(256, c);
    f.Write(rec.data());
    ASSERT_EQ(platform::IOResult(), 0);
  }
  EXPECT_EQ(f.FileSize(), 3);
  // Positions count records from 0: record 1 starts at byte 256 and holds the b's, and reading it
  // moves the position to 2.
  f.Seek(1);
  f.Read(rec.data());
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(rec, std::string(256, 'b'));
  EXPECT_EQ(f.FilePos(), 2);
  // Position 3 lies just behind the last record. Seeking there is allowed; the read is what fails.
  f.Seek(3);
  f.Read(rec.data());
  EXPECT_EQ(platform::IOResult(), platform::kErrDiskRead);
  f.Close();
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_EQ(drive.Get("AREAS.DAT").size(), 768u);

  // A short last record is a read error, and what was read stays where it was put.
  drive.Put("SHORT.DAT", std::string(300, 'x'));
  f.Assign("SHORT.DAT", 256);
  // 0x40 is read access that denies others nothing. The refused write further down depends on it.
  platform::FileMode() = 0x40;
  f.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  // 300 bytes are one whole record and 300 - 256 = 44 bytes of a second, so rec[0] to rec[43] are
  // filled and rec[44] keeps its dash.
  f.Seek(1);
  rec.assign(256, '-');
  f.Read(rec.data());
  EXPECT_EQ(platform::IOResult(), platform::kErrDiskRead);
  EXPECT_EQ(rec.substr(0, 44), std::string(44, 'x'));
  EXPECT_EQ(rec[44], '-');
  // The open mode decides the access: a read-only handle cannot write.
  f.Write(rec.data());
  EXPECT_EQ(platform::IOResult(), 5);
  f.Close();
  f.Read(rec.data());
  EXPECT_EQ(platform::IOResult(), platform::kErrFileNotOpen);
  f.Close();
  EXPECT_EQ(platform::IOResult(), platform::kErrFileNotOpen);
}

TEST_F(DosFile, TextReadingStopsAtTheEndMarkAndCutsLongLines) {
  const std::string longLine(300, 'L');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // CR LF, a lone LF and a lone CR each end a line, and a last line without an end still counts.
  // 0x1A ends the text even inside a line. With 127 letters the CR and LF fall on either side of a
  // 128-byte boundary and must still count as one line end. Of 300 characters 255 are kept; the
  // rest does not become a line of its own.
  const Case cases[] = {
      {"", {}},
      {"\x1A", {}},
      {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"ONE\r\nTWO", {"ONE", "TWO"}},
      {"ONE\r\n\r\nTHREE\r\n", {"ONE", "", "THREE"}},
      {"UNIX\nLINES\n", {"UNIX", "LINES"}},
      {"OLD\rMAC\r", {"OLD", "MAC"}},
      {"ONE\r\nT\x1AWO\r\nTHREE\r\n", {"ONE", "T"}},
      {"\xB0\xB1\xDB \x8E\r\n", {"\xB0\xB1\xDB \x8E"}},
      {std::string(127, 'A') + "\r\nB\r\n", {std::string(127, 'A'), "B"}},
      {longLine + "\r\nNEXT\r\n", {longLine.substr(0, 255), "NEXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    drive.Put("T.TXT", c.bytes);
    platform::TextFile f;
    f.Assign("T.TXT");
    f.Reset();
    ASSERT_EQ(platform::IOResult(), 0);
    EXPECT_EQ(ReadAll(f), c.lines);
    f.Close();
    EXPECT_EQ(platform::IOResult(), 0);
  }
}

TEST_F(DosFile, TextWritingAppendingAndModeErrors) {
  platform::TextFile f;
  f.Assign("OUT.TXT");
  f.Rewrite();
  ASSERT_EQ(platform::IOResult(), 0);
  f.WriteLn("FIRST \xDB");
  f.Write("SECOND");
  f.WriteLn();
  std::string line;
  // A read in write mode must fail without disturbing the output, which the contents checked after
  // Close prove.
  f.ReadLn(line);
  EXPECT_EQ(platform::IOResult(), platform::kErrNotOpenForInput);
  f.Close();
  EXPECT_EQ(drive.Get("OUT.TXT"), "FIRST \xDB\r\nSECOND\r\n");

  // Appending goes on at the first end mark of the last block and drops what lay behind it.
  drive.Put("OUT.TXT", "A\r\n\x1Ajunk");
  f.Append();
  ASSERT_EQ(platform::IOResult(), 0);
  // The end mark stood at offset 3, so the new line starts there and takes the place of the mark
  // and the junk.
  f.WriteLn("B");
  f.Close();
  EXPECT_EQ(drive.Get("OUT.TXT"), "A\r\nB\r\n");
  f.Reset();
  f.Write("x");
  EXPECT_EQ(platform::IOResult(), platform::kErrNotOpenForOutput);
  f.Close();
  f.Write("x");
  EXPECT_EQ(platform::IOResult(), platform::kErrFileNotOpen);

  platform::TextFile g;
  g.Assign("NONE.TXT");
  // Append needs an existing file, as Reset does; neither creates one.
  g.Append();
  EXPECT_EQ(platform::IOResult(), 2);
  g.Reset();
  EXPECT_EQ(platform::IOResult(), 2);
  platform::TextFile unassigned;
  unassigned.Reset();
  EXPECT_EQ(platform::IOResult(), platform::kErrFileNotAssigned);
}

TEST_F(DosFile, AppendingFailsWhenAnotherProcessLocksTheEnd) {
  // The file has 290 + 1 + 9 = 300 bytes. Its last 128-byte block starts at 256 and is 44 bytes
  // long, which is the region locked below, with the end mark inside it.
  const std::string before = std::string(290, 'a') + "\x1A" + std::string(9, 'b');
  drive.Put("LOG.TXT", before);
  testsupport::Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  const std::string reply = other.Cmd("open LOG.TXT 0x02");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  ASSERT_EQ(other.Cmd("lock " + reply.substr(3) + " 256 44"), "ok");
  platform::TextFile f;
  f.Assign("LOG.TXT");
  f.Append();
  EXPECT_EQ(platform::IOResult(), 5);
  EXPECT_EQ(f.mode, platform::TextFile::Mode::kClosed);
  EXPECT_EQ(drive.Get("LOG.TXT"), before);
}

TEST_F(DosFile, EraseAndRenameOfABoundVariable) {
  drive.Put("OLD.TXT", "x\r\n");
  platform::TextFile f;
  f.Assign("OLD.TXT");
  f.Reset();
  f.Erase();
  EXPECT_EQ(platform::IOResult(), 5);  // not while it is open
  f.Close();
  f.Rename("NEW.TXT");
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_TRUE(drive.Exists("NEW.TXT"));
  // Rename rebinds the variable, so the Erase that follows hits the new name.
  EXPECT_EQ(f.name, "NEW.TXT");
  f.Erase();
  EXPECT_EQ(platform::IOResult(), 0);
  EXPECT_FALSE(drive.Exists("NEW.TXT"));
  f.Erase();
  EXPECT_EQ(platform::IOResult(), 2);
}

// Every failed operation of a file variable keeps what it did, the whole DOS path, the host
// path and why; a run-time error it leads to is told with it at the end.
TEST_F(DosFile, AFailureNamesTheFileAndTheReason) {
  drive.Put("SUB/SHORT.DAT", std::string(10, 'x'));
  drive.Put("HELD.DAT", "x");
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("SUB"), &err));
  const int held =
      testsupport::Coded(platform::dos::Open("\\held.dat", 0x12), &err);  // write, deny all
  ASSERT_GE(held, 0);

  platform::RecordFile f;
  platform::TextFile t;
  struct Case {
    const char* what;
    std::function<void()> op;
    int code;
    std::string text;
  } cases[] = {
      {"a missing directory on the way", [&] { f.Assign("NOPE\\X.DAT", 256), f.Reset(); }, 3,
       "opening C:\\SUB\\NOPE\\X.DAT (" + drive.Host("SUB/NOPE/X.DAT") + "): no such directory"},
      {"a text file there", [&] { t.Assign("nope\\new.txt"), t.Rewrite(); }, 3,
       "creating C:\\SUB\\NOPE\\NEW.TXT (" + drive.Host("SUB/NOPE/NEW.TXT") +
           "): no such directory"},
      {"a file another handle denies", [&] { f.Assign("..\\HELD.DAT", 256), f.Reset(); }, 5,
       "opening C:\\HELD.DAT (" + drive.Host("HELD.DAT") + "): held by another program"},
      {"a record past the end",
       [&] {
         // The Reset succeeds and its code is fetched here, so the code left for the check is that
         // of the Read: 10 bytes cannot fill a record of 256.
         f.Assign("SHORT.DAT", 256), f.Reset(), platform::IOResult();
         f.Read(std::vector<char>(256).data());
       },
       platform::kErrDiskRead,
       "reading C:\\SUB\\SHORT.DAT (" + drive.Host("SUB/SHORT.DAT") +
           "): the file ends before the data"},
      {"a name that is no DOS path", [&] { f.Assign("A<B.DAT", 256), f.Reset(); }, 3,
       "opening A<B.DAT: path not found"},
      // The line goes to a terminal: control bytes must not act there, letters read as letters.
      {"a name with control bytes and a code page letter",
       [&] { f.Assign("\x1B]0;X\x07\x82.DAT", 256), f.Reset(); }, 3,
       "opening \u2190]0;X\u2022\u00E9.DAT: path not found"},
  };
  for (Case& c : cases) {
    c.op();
    EXPECT_EQ(platform::IOResult(), c.code) << c.what;
    // The details of the failure outlast the IOResult call above, which has already fetched the
    // code.
    EXPECT_EQ(platform::LastIoFailure().code, c.code) << c.what;
    EXPECT_EQ(platform::LastIoFailure().Text(), c.text) << c.what;
  }
  f.Close();
  testsupport::Coded(platform::dos::Close(held), &err);

  // The run-time error of a failure no routine tests, with its line for the end; an error
  // without a failed file operation behind it tells nothing more.
  platform::HeadlessSession session;
  EXPECT_EQ(platform::RunProgram([&] {
              f.Assign("SHORT.DAT", 256);
              f.Reset();
              f.Read(std::vector<char>(256).data());
              // CheckIo turns the pending code into a run-time error, which ends the program and
              // becomes the result of RunProgram.
              platform::CheckIo();
            }),
            platform::kErrDiskRead);
  EXPECT_EQ(
      platform::TakeEndLines(),
      std::vector<std::string>{"Runtime error 100 reading C:\\SUB\\SHORT.DAT (" +
                               drive.Host("SUB/SHORT.DAT") + "): the file ends before the data"});
  EXPECT_EQ(platform::RunProgram([] { platform::RunError(platform::kErrHeapOverflow); }),
            platform::kErrHeapOverflow);
  // The failed read of the first run must not leak into the report of this unrelated error.
  EXPECT_TRUE(platform::TakeEndLines().empty());
}

}  // namespace
