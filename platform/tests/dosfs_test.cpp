/*
 * Checks the DOS file layer on a Linux host: how names map to host paths, drive settings, handles,
 * links, directory searches, times, and sharing and locks. testsupport::Coded unwraps a result and
 * stores its DOS error code in err, 0 on success; a failed handle call then shows as -1 and a
 * failed path call as an empty string. The drive map, the current directory and the handle table
 * belong to the process, so the tests set up their own drives and close what they open. Where a
 * second process is needed, a Holder runs one and answers text commands with "ok" or "err" and a
 * number.
 */
#include "platform/dos/dosfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dosfile.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"
#include "testsupport/holder.h"
#include "testsupport/scratchdrive.h"

namespace dos = platform::dos;
using testsupport::Holder;
using testsupport::ScratchDrive;

namespace {

// Gives a test a fresh scratch drive as C: and closes the handles recorded in open_ when it ends,
// also after a failed assertion.
class DosFs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive.ok());
    // The DOS version is a setting of the process, so it is fixed here rather than taken over from
    // whatever ran before.
    dos::SetDosVersion({6, 22});
  }
  void TearDown() override {
    // A test may have closed some of these handles itself, so the results are ignored. A handle
    // left open would keep its place in the table and its hold on the file.
    for (int h : open_) {
      uint16_t err;
      testsupport::Coded(dos::Close(h), &err);
    }
  }
  // For opens that have to work: a failure is recorded, but the test goes on with a negative
  // handle. The starting value 99 exposes a call that never stores a code.
  int MustOpen(const std::string& name, uint8_t mode) {
    uint16_t err = 99;
    const int h = testsupport::Coded(dos::Open(name, mode), &err);
    EXPECT_EQ(err, 0) << name << " mode " << int(mode);
    if (h >= 0) open_.push_back(h);
    return h;
  }
  // Returns the DOS error of an open, or 0 when it worked. The handle then stays open until
  // CloseAll, and its sharing mode counts against later opens, so loops call CloseAll after each
  // case.
  uint16_t OpenError(const std::string& name, uint8_t mode) {
    uint16_t err = 0;
    const int h = testsupport::Coded(dos::Open(name, mode), &err);
    if (h >= 0) open_.push_back(h);
    return h >= 0 ? 0 : err;
  }
  // Clearing the list matters because handle numbers are given out again: a number closed a second
  // time at the end of the test could by then belong to another file.
  void CloseAll() {
    TearDown();
    open_.clear();
  }

  ScratchDrive drive;
  // Handles still to be closed. A test that closes one early and gets the same number again has to
  // take the old entry out first.
  std::vector<int> open_;
};

// ---------------------------------------------------------------------------------------------
// Names and the drive map

TEST_F(DosFs, ResolvesDosNamesToHostNames) {
  drive.Put("TWNODE.DAT", "n");
  drive.Put("Data/readme.txt", "r");
  drive.Put("LongFileName.txt", "l");
  drive.Put("LONGFILE.TXT", "L");
  // A case has one of three outcomes: with host set the path must match exactly, with err set the
  // result is that error and an empty path, and with neither the name only has to resolve.
  struct Case {
    const char* dos;
    const char* host;  // relative to the drive, or nullptr for an error
    uint16_t err;
  };
  const std::string name64 = "C:\\" + std::string(57, 'A') + ".TXT";  // 64 characters
  const std::string name65 = "C:\\" + std::string(58, 'A') + ".TXT";
  // Existing names are matched without regard to case and keep the host's spelling, while a new
  // last part is put in upper case. Only the last part may be missing: a missing directory, a file
  // used as a directory, a step above the root, a device name or a malformed name all give 3.
  // LONGFILENAME is cut to its first 8 characters, which is why it finds LONGFILE.TXT and not
  // LongFileName.txt.
  const Case cases[] = {
      {"C:\\TWNODE.DAT", "TWNODE.DAT", 0},
      {"twnode.dat", "TWNODE.DAT", 0},
      {"C:TWNODE.DAT", "TWNODE.DAT", 0},
      {"C:\\DATA\\README.TXT", "Data/readme.txt", 0},
      {"c:/data/ReadMe.Txt", "Data/readme.txt", 0},
      {"DATA\\..\\.\\TWNODE.DAT", "TWNODE.DAT", 0},
      {"C:\\NEW.TXT", "NEW.TXT", 0},
      {"data\\new.txt", "Data/NEW.TXT", 0},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", 0},  // DOS cuts long names to 8.3
      {name64.c_str(), nullptr, 0},
      {"..\\TWNODE.DAT", nullptr, 3},
      {"C:\\DATA\\..\\..\\X", nullptr, 3},
      {"C:\\MISSING\\X.TXT", nullptr, 3},
      {"C:\\TWNODE.DAT\\X", nullptr, 3},
      {"", nullptr, 3},
      {"D:\\X.TXT", nullptr, 3},
      {"1:\\X.TXT", nullptr, 3},
      {"NUL", nullptr, 3},
      {"C:\\DATA\\CON.TXT", nullptr, 3},
      {"com1", nullptr, 3},
      {"A*.TXT", nullptr, 3},
      {"A.B.C", nullptr, 3},
      {"C:\\\\X", nullptr, 3},
      {"BAD|NAME", nullptr, 3},
      {name65.c_str(), nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    uint16_t err = 99;
    const std::string host = testsupport::Coded(dos::HostPath(c.dos), &err);
    if (c.host) {
      EXPECT_EQ(err, 0);
      EXPECT_EQ(host, drive.Host(c.host));
    } else if (c.err) {
      EXPECT_EQ(err, c.err);
      EXPECT_EQ(host, "");
    } else {
      EXPECT_EQ(err, 0);
    }
  }
}

TEST_F(DosFs, GarbageNamesNeverLeaveTheDrive) {
  drive.Put("SUB/FILE.TXT", "x");
  uint16_t err = 0;
  // Starting one level down lets a single ".." be valid, so the random names reach both the
  // permitted and the forbidden side of the root.
  ASSERT_TRUE(testsupport::Coded(dos::ChangeDir("SUB"), &err));
  // Made of separators, dots, wildcards, drive letters, control and high bytes, and the letters of
  // SUB, so that random names often come close to valid paths. The dot stands twice to make ".."
  // more frequent.
  static const char kAlphabet[] = {'.',    '.',    '\\', '/',    ':', 'C', 'c', 'D',
                                   '*',    '?',    '|',  ' ',    'A', 'S', 'U', 'B',
                                   '\x80', '\xE9', '\0', '\x1A', 'N', 'L'};
  // A fixed seed gives the same 3000 names in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const std::string root = drive.dir() + "/";
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 89 and so cover the empty name and both sides of the limit of 64.
    std::string name(next() % 90, ' ');
    for (char& c : name) c = kAlphabet[next() % sizeof kAlphabet];
    SCOPED_TRACE(name);
    const std::string host = testsupport::Coded(dos::HostPath(name), &err);
    if (err == 0) {
      // The root itself comes back without a slash, hence the first comparison. Comparing with the
      // slash included keeps a sibling directory whose name merely starts like the drive's from
      // passing.
      EXPECT_TRUE(host + "/" == root || host.compare(0, root.size(), root) == 0) << host;
      EXPECT_EQ(host.find("/../"), std::string::npos) << host;
      EXPECT_LE(name.size(), 64u);
    } else {
      EXPECT_EQ(host, "");
    }
    dos::SearchRec rec;
    // The results of the search and the open do not matter here; they only have to cope with the
    // name. Mode 0x40 reads only, so the file must be unchanged at the end.
    testsupport::Coded(dos::FindFirst(name, 0x3F, &rec), &err);
    const int h = testsupport::Coded(dos::Open(name, 0x40), &err);
    if (h >= 0) testsupport::Coded(dos::Close(h), &err);
  }
  EXPECT_EQ(drive.Get("SUB/FILE.TXT"), "x");
}

TEST_F(DosFs, LinksAreFollowedOnlyIntoMappedDrives) {
  // A sibling of the drive's directory, so that the relative link UP can reach it through "..".
  const std::string outside = drive.dir() + "-outside";
  std::filesystem::create_directories(outside + "/dir");
  std::ofstream(outside + "/secret.txt") << "host file";
  std::ofstream(outside + "/dir/inner.txt") << "inner";
  drive.Put("TWNODE.DAT", "n");
  namespace fs = std::filesystem;
  fs::create_symlink(outside + "/secret.txt", drive.Host("FILE_ID.DIZ"));
  fs::create_symlink(outside + "/secret.txt", drive.Host("lower.diz"));
  fs::create_symlink(outside + "/dir", drive.Host("OUTDIR"));
  fs::create_symlink("../" + fs::path(outside).filename().string(), drive.Host("UP"));
  fs::create_symlink("TWNODE.DAT", drive.Host("SAME.DAT"));
  // This link points inside the drive, but at nothing. Opening and creating through it both give
  // 3, and the check of MISSING.DAT below proves that no file was made at its far end.
  fs::create_symlink(drive.Host("MISSING.DAT"), drive.Host("DANGLING.DAT"));
  struct Case {
    const char* dos;
    uint16_t err;  // of an open for reading
  };
  const Case cases[] = {
      {"FILE_ID.DIZ", 3},    {"LOWER.DIZ", 3},    {"OUTDIR\\INNER.TXT", 3},
      {"UP\\SECRET.TXT", 3}, {"DANGLING.DAT", 3}, {"SAME.DAT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(OpenError(c.dos, 0x40), c.err);
    // The handle of the open has to go first, or Create would be refused with 5 because the file
    // is in use.
    CloseAll();
    uint16_t err = 0;
    // Create would empty the file a link leads to, which makes it the harsher test of the two: for
    // SAME.DAT that is wanted, for the links leading outside it must not happen.
    const int h = testsupport::Coded(dos::Create(c.dos, 0), &err);
    if (h >= 0) open_.push_back(h);
    EXPECT_EQ(err, c.err);
  }
  EXPECT_EQ(drive.Get("TWNODE.DAT"), "");  // created through the link inside the drive
  EXPECT_EQ(drive.Get("../" + fs::path(outside).filename().string() + "/secret.txt"), "host file");
  EXPECT_FALSE(fs::exists(drive.Host("MISSING.DAT")));
  CloseAll();
  dos::SearchRec rec;
  uint16_t err = 0;
  std::string names;
  for (bool ok = testsupport::Coded(dos::FindFirst("*.*", 0x3F, &rec), &err); ok;
       ok = testsupport::Coded(dos::FindNext(&rec), &err))
    names += rec.name + " ";
  // Links that lead outside or nowhere are left out of the listing altogether; only the link that
  // stays in the drive appears beside its target.
  EXPECT_EQ(names, "SAME.DAT TWNODE.DAT ");
  // A directory the sysop maps as a drive of its own may be linked in.
  ASSERT_TRUE(dos::ConfigureDrives("C=" + drive.dir() + ";D=" + outside));
  // The same two links were refused with 3 above. Only the drive map has changed, so it is the map
  // that decides where a link may lead.
  EXPECT_EQ(OpenError("OUTDIR\\INNER.TXT", 0x40), 0);
  EXPECT_EQ(OpenError("FILE_ID.DIZ", 0x40), 0);
  CloseAll();
  fs::remove_all(outside);
}

// A name of the drive that is now a file or directory, now a link leading outside (another process
// swaps them as fast as it can), while the program opens, creates and erases through that name:
// whatever the check of the path saw, the kernel must never follow the link.
TEST(DosRaces, ALinkSwappedInAfterTheCheckIsNeverFollowed) {
  namespace fs = std::filesystem;
  // The swapped links point into this directory. It is never part of the map, so a changed file in
  // it means that a link was followed.
  ScratchDrive outside;
  ScratchDrive drive;  // mapped as C:; outside is not mapped
  ASSERT_TRUE(drive.ok());
  outside.Put("TARGET.DAT", "host file");
  outside.Put("VICTIM.DAT", "host file");
  drive.Put("HELP.DAT", "help");
  fs::create_symlink(outside.Host("TARGET.DAT"), drive.Host("SWAP.DAT"));
  drive.Put("SUB/VICTIM.DAT", "mine");
  fs::create_symlink(outside.dir(), drive.Host("SWAPDIR"));
  // The drive's own SUB, whatever name it has at the moment, to put an erased file back.
  const int sub = ::open(drive.Host("SUB").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // This descriptor stays with the original directory however often its name is exchanged, which
  // is what makes the repair inside the loop reliable.
  ASSERT_GE(sub, 0);
  // While op runs, name and spare are exchanged over and over, so op finds either the drive's own
  // entry or the link under the name it uses.
  struct Case {
    const char* what;
    const char *name, *spare;  // swapped with each other
    std::function<void()> op;
  };
  uint16_t err = 0;
  // Either call may fail, since the name may be a link at that moment. A failure is a good outcome
  // here; what counts is that the X never lands outside.
  auto writeTo = [&](const char* dosName, uint8_t mode, bool create) {
    const int h = create ? testsupport::Coded(dos::Create(dosName, 0), &err)
                         : testsupport::Coded(dos::Open(dosName, mode), &err);
    if (h < 0) return;
    testsupport::Coded(dos::Write(h, "X", 1), &err);
    testsupport::Coded(dos::Close(h), &err);
  };
  const Case cases[] = {
      {"open for writing", "HELP.DAT", "SWAP.DAT", [&] { writeTo("HELP.DAT", 0x42, false); }},
      {"create", "HELP.DAT", "SWAP.DAT", [&] { writeTo("HELP.DAT", 0, true); }},
      {"create in a directory", "SUB", "SWAPDIR", [&] { writeTo("SUB\\TARGET.DAT", 0, true); }},
      {"erase in a directory", "SUB", "SWAPDIR",
       [&] { testsupport::Coded(dos::Erase("SUB\\VICTIM.DAT"), &err); }},
      {"make a directory", "SUB", "SWAPDIR",
       [&] { testsupport::Coded(dos::MakeDir("SUB\\NEWDIR"), &err); }},
      {"rename in a directory", "SUB", "SWAPDIR",
       [&] { testsupport::Coded(dos::Rename("SUB\\VICTIM.DAT", "SUB\\MOVED.DAT"), &err); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> stop{false};
    const std::string a = drive.Host(c.name), b = drive.Host(c.spare);
    // RENAME_EXCHANGE swaps both entries in one step, so neither name is ever missing and the
    // operation always meets one of the two.
    std::thread swapper([&] {
      while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    for (int i = 0; i < 3000; ++i) {
      c.op();
      // Puts back what an erase or a rename took away and then clears the rename's target. Without
      // this those operations would find their source only until the first success, and the
      // remaining rounds would test nothing.
      const int fd = ::openat(sub, "VICTIM.DAT", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
      ::unlinkat(sub, "MOVED.DAT", 0);
    }
    // The thread refers to stop, a and b, so it has to be joined before they go out of scope.
    // Joining also ends the swapping before the results are read.
    stop = true;
    swapper.join();
    EXPECT_EQ(outside.Get("TARGET.DAT"), "host file");
    EXPECT_EQ(outside.Get("VICTIM.DAT"), "host file");
    EXPECT_FALSE(outside.Exists("NEWDIR"));
    EXPECT_FALSE(outside.Exists("MOVED.DAT"));
  }
  ::close(sub);
}

TEST_F(DosFs, NamesInAnUnchangedDirectoryAreFoundAgainAfterItChanges) {
  drive.Put("AREA/file1.zip", "1");
  drive.Put("AREA/file2.zip", "2");
  // Sets the directory's times back by 3600 seconds, so that it looks long settled and a later
  // change shows clearly in its modification time.
  const auto age = [&] {  // a directory left alone for an hour
    const time_t old = ::time(nullptr) - 3600;
    struct utimbuf ut {
      old, old
    };
    ASSERT_EQ(::utime(drive.Host("AREA").c_str(), &ut), 0);
  };
  age();
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;
    uint16_t err;
  };
  // The steps build on each other and must keep their order. The first two look up names in a
  // settled directory; the others change it from the host side, and the next look-up must see the
  // change. Error 2 is the proof for a name that has gone.
  const Step steps[] = {
      {"first look-up", [] {}, "AREA\\FILE1.ZIP", 0},
      {"same again", [] {}, "AREA\\FILE2.ZIP", 0},
      {"a file added", [&] { drive.Put("AREA/file3.zip", "3"); }, "AREA\\FILE3.ZIP", 0},
      {"a file removed", [&] { std::filesystem::remove(drive.Host("AREA/file1.zip")); },
       "AREA\\FILE1.ZIP", 2},
      {"aged and renamed",
       [&] {
         // Ageing comes before the rename: the rename then moves the modification time from an
         // hour ago to now, and that is the change the look-up has to notice.
         age();
         std::filesystem::rename(drive.Host("AREA/file2.zip"), drive.Host("AREA/other.zip"));
       },
       "AREA\\OTHER.ZIP", 0},
      {"the old name is gone", [] {}, "AREA\\FILE2.ZIP", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(OpenError(step.name, 0x40), step.err);
    CloseAll();
  }
}

TEST_F(DosFs, HostNamesThatAreNoDosNamesStayOutOfReach) {
  // These names break the 8.3 form in different ways: a base of 11 characters, a second dot,
  // nothing before the dot, and a space. No short alias is made up for them, so neither the cut
  // form TOOLONGN.TXT nor WITHSP~1.TXT opens anything.
  drive.Put("toolongname.txt", "x");
  drive.Put("two.dots.txt", "x");
  drive.Put(".profile", "x");
  drive.Put("with space.txt", "x");
  for (const char* name :
       {"TOOLONGNAME.TXT", "TOOLONGN.TXT", "TWO.DOTS.TXT", "PROFILE", "WITHSP~1.TXT"})
    EXPECT_NE(OpenError(name, 0x40), 0) << name;
}

TEST(DosDrives, SettingsAreCheckedAndABadOneChangesNothing) {
  ScratchDrive a, b;
  ASSERT_TRUE(a.ok());
  struct Case {
    std::string setting;
    bool ok;
  };
  // Entries are separated by semicolons; the case of the letter, blanks and an empty last entry do
  // not matter. Refused are a missing "=", a drive that is no letter, a relative or missing
  // directory, the same letter twice, and a setting without an entry.
  const Case cases[] = {
      {"C=" + a.dir() + ";D=" + b.dir(), true},
      {" c=" + a.dir() + " ; ", true},
      {"C", false},
      {"C:" + a.dir(), false},
      {"1=" + a.dir(), false},
      {"C=relative/dir", false},
      {"C=" + a.dir() + "/missing", false},
      {"C=" + a.dir() + ";c=" + b.dir(), false},
      {";;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Each case starts with C: on b. A good setting moves C: to a, a refused one must leave it on
    // b, and the path of C:\X at the end tells which of the two happened.
    ASSERT_TRUE(dos::ConfigureDrives("C=" + b.dir()));
    const dos::Status mapped = dos::ConfigureDrives(c.setting);
    EXPECT_EQ(mapped.ok(), c.ok);
    // The reason is empty exactly when the setting was accepted.
    EXPECT_EQ(mapped.reason.empty(), c.ok);
    uint16_t err;
    EXPECT_EQ(testsupport::Coded(dos::HostPath("C:\\X"), &err), (c.ok ? a.dir() : b.dir()) + "/X");
  }
}

// The reason goes to a terminal: a control byte of the setting shows as '?', and a long value is
// cut, so that no setting can act on the terminal or fill the screen.
TEST(DosDrives, AMalformedSettingIsToldWithoutControlBytesAndCut) {
  // Far longer than the 160 characters allowed for a reason, so a value passed on uncut would fail
  // the size check.
  const std::string longPart(100000, 'x');
  // Only a part of the reason is compared. In the first case ESC and BEL each become one question
  // mark, while the printable "[2J" between them stays.
  const struct {
    std::string setting;
    std::string shows;
  } cases[] = {
      {"C\x1b[2J\x07", "got \"C?[2J?\""},
      {"C=/tmp/no\x1b[1msuch\x07", "drive C: /tmp/no?[1msuch?: "},
      {"\x01=/", "bad drive letter in \"?=/\""},
      {"C" + longPart, "expected D=/dir, got \"Cxxx"},
      {"C=/" + longPart, "drive C: /xxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const dos::Status mapped = dos::ConfigureDrives(c.setting);
    ASSERT_FALSE(mapped.ok());
    EXPECT_NE(mapped.reason.find(c.shows), std::string::npos) << mapped.reason;
    EXPECT_LE(mapped.reason.size(), 160u);
    // The cast is needed where char is signed: bytes from 0x80 up would otherwise be negative and
    // count as control bytes.
    for (const char ch : mapped.reason)
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << mapped.reason;
  }
}

TEST(DosDrives, CurrentDirectoryFollowsTheHostWhenInsideADrive) {
  ScratchDrive a;
  ASSERT_TRUE(a.ok());
  std::filesystem::create_directories(a.Host("Work/sub"));
  std::filesystem::create_directories(a.Host("long directory"));
  // The current directory is a setting of the whole process, and the test removes one it has
  // entered, so the old one is put back at the end.
  const auto saved = std::filesystem::current_path();
  struct Case {
    std::string hostCwd, setting, curDir;
  };
  // In the first case both D=/ and C= contain the start directory. C: is chosen although it is
  // listed second, because its directory is the nearer one. A start directory outside the drives,
  // or without a DOS name, gives the root of the first drive listed.
  const Case cases[] = {
      {a.Host("Work/sub"), "D=/;C=" + a.dir(), "C:\\WORK\\SUB"},
      {a.Host("Work/sub"), "", "C:\\"},  // no setting: C: is where the program started
      {a.Host("long directory"), "E=/;C=" + a.dir(), "E:\\"},  // no DOS name: first drive
      {"/", "C=" + a.dir() + ";D=" + a.Host("Work"), "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostCwd + " with " + c.setting);
    std::filesystem::current_path(c.hostCwd);
    ASSERT_TRUE(dos::ConfigureDrives(c.setting));
    uint16_t err;
    EXPECT_EQ(testsupport::Coded(dos::GetCurDir(0), &err), c.curDir);
  }
  uint16_t err;
  // The last case left the process in the host's root, so C: is now "/" itself. The path must come
  // out as /X, without a doubled slash.
  ASSERT_TRUE(dos::ConfigureDrives(""));
  EXPECT_EQ(testsupport::Coded(dos::HostPath("X"), &err), "/X");
  // Started in a directory that has been removed: no setting maps nothing, not the host's root.
  std::filesystem::current_path(a.Host("Work/sub"));
  std::filesystem::remove(a.Host("Work/sub"));
  // A working map is set first, so that the HostPath call after the refused setting can show that
  // this map is still in force.
  ASSERT_TRUE(dos::ConfigureDrives("C=" + a.dir()));
  EXPECT_FALSE(dos::ConfigureDrives(""));
  EXPECT_EQ(testsupport::Coded(dos::HostPath("X"), &err), a.dir() + "/X");
  std::filesystem::current_path(saved);
}

TEST_F(DosFs, DirectoriesAreMadeChangedAndRemovedTheDosWay) {
  uint16_t err = 0;
  // The directory is asked for in lower case and appears on the host as WORK, following the rule
  // for new files.
  ASSERT_TRUE(testsupport::Coded(dos::MakeDir("work"), &err));
  EXPECT_TRUE(std::filesystem::is_directory(drive.Host("WORK")));
  EXPECT_FALSE(testsupport::Coded(dos::MakeDir("C:\\WORK"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_FALSE(testsupport::Coded(dos::MakeDir("C:\\NONE\\SUB"), &err));
  EXPECT_EQ(err, dos::kErrPathNotFound);

  ASSERT_TRUE(testsupport::Coded(dos::ChangeDir("Work"), &err));
  EXPECT_EQ(testsupport::Coded(dos::GetCurDir(0), &err), "C:\\WORK");
  // GetCurDir counts drives from 1 for A:, so 3 is C:, while 0 stands for the current drive. Both
  // calls therefore agree here.
  EXPECT_EQ(testsupport::Coded(dos::GetCurDir(3), &err), "C:\\WORK");
  ASSERT_TRUE(testsupport::Coded(dos::MakeDir("SUB"), &err));
  EXPECT_TRUE(std::filesystem::is_directory(drive.Host("WORK/SUB")));
  // The current directory has an error code of its own. It also holds SUB at this point, so the
  // code shows which of the two reasons is reported.
  EXPECT_FALSE(testsupport::Coded(dos::RemoveDir("C:\\WORK"), &err));
  EXPECT_EQ(err, dos::kErrCurrentDirectory);
  EXPECT_FALSE(testsupport::Coded(dos::ChangeDir("MISSING"), &err));
  EXPECT_EQ(err, dos::kErrPathNotFound);
  // From C:\WORK two steps up would pass the root. The change fails as a whole, and the next check
  // shows that not even the first step was taken.
  EXPECT_FALSE(testsupport::Coded(dos::ChangeDir("..\\.."), &err));
  EXPECT_EQ(err, dos::kErrPathNotFound);
  EXPECT_EQ(testsupport::Coded(dos::GetCurDir(0), &err), "C:\\WORK");
  ASSERT_TRUE(testsupport::Coded(dos::ChangeDir(".."), &err));
  EXPECT_EQ(testsupport::Coded(dos::GetCurDir(0), &err), "C:\\");
  EXPECT_FALSE(testsupport::Coded(dos::RemoveDir("WORK"), &err));  // not empty
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_TRUE(testsupport::Coded(dos::RemoveDir("WORK\\SUB"), &err));
  EXPECT_TRUE(testsupport::Coded(dos::RemoveDir("WORK"), &err));

  EXPECT_EQ(testsupport::Coded(dos::GetCurDir(4), &err), "");
  EXPECT_EQ(err, dos::kErrInvalidDrive);
  EXPECT_FALSE(testsupport::Coded(dos::ChangeDir("D:"), &err));
  EXPECT_EQ(err, dos::kErrInvalidDrive);
  // GetDrive and SetDrive count from 0 for A:, unlike GetCurDir: C: is 2 here, and 3 is D:, which
  // is not mapped.
  EXPECT_EQ(dos::GetDrive(), 2);
  EXPECT_FALSE(dos::SetDrive(3));
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(DosFs, OpenReportsDosErrors) {
  drive.Put("FILE.DAT", "abc");
  drive.Put("RO.DAT", "abc");
  drive.MakeReadOnly("RO.DAT");
  std::filesystem::create_directories(drive.Host("DIR"));
  struct Case {
    const char* name;
    uint8_t mode;
    uint16_t err;
  };
  // The low three bits of the mode are the access: 0 reads, 1 writes, 2 does both. Bits 4 to 6 are
  // the sharing mode, 0 to 4. So 0x03 has an undefined access and 0x52 the undefined sharing mode
  // 5, and both give 12. A missing file gives 2, a missing directory on the way 3, and a directory
  // or a write to a read-only file 5.
  const Case cases[] = {
      {"FILE.DAT", 0x42, 0},     {"file.dat", 0x00, 0}, {"MISSING.DAT", 0x40, 2},
      {"NO\\FILE.DAT", 0x40, 3}, {"DIR", 0x40, 5},      {"RO.DAT", 0x40, 0},
      {"RO.DAT", 0x41, 5},       {"RO.DAT", 0x02, 5},   {"FILE.DAT", 0x03, 12},
      {"FILE.DAT", 0x52, 12},    {"FILE.DAT", 0x82, 0},  // the inheritance bit is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(OpenError(c.name, c.mode), c.err);
    CloseAll();
  }
}

TEST_F(DosFs, HandlesStartAtFiveAndRunOut) {
  drive.Put("FILE.DAT", "abc");
  const int first = MustOpen("FILE.DAT", 0x40);
  // Numbers 0 to 4 belong to the standard devices of DOS, so the first file gets 5.
  EXPECT_EQ(first, 5);
  uint16_t err = 0;
  int last = first;
  // Mode 0x40 denies nothing, so the same file can be opened again and again and the loop ends
  // only when handles run out.
  for (;;) {
    const int h = testsupport::Coded(dos::Open("FILE.DAT", 0x40), &err);
    if (h < 0) break;
    open_.push_back(h);
    last = h;
  }
  EXPECT_EQ(err, dos::kErrTooManyOpenFiles);
  EXPECT_GE(last, 20);
  testsupport::Coded(dos::Close(first), &err);
  // The closed number is about to be given out again and MustOpen will record it anew; with the
  // old entry left in, it would be closed twice.
  open_.erase(open_.begin());
  // A new handle takes the lowest free number, here the one just closed.
  EXPECT_EQ(MustOpen("FILE.DAT", 0x40), first);
}

TEST_F(DosFs, ClosedAndUnknownHandlesAreInvalid) {
  drive.Put("FILE.DAT", "abc");
  uint16_t err = 0;
  const int h = testsupport::Coded(dos::Open("FILE.DAT", 0x42), &err);
  ASSERT_TRUE(testsupport::Coded(dos::Close(h), &err));
  char buf[4];
  // Clearing err before the call keeps the code of an earlier operation from passing as the result
  // of this one.
  const auto invalid = [&](auto&& op) {
    err = 0;
    op();
    return err == dos::kErrInvalidHandle;
  };
  // One handle that was open until just now, one negative, one large, and one that this test never
  // opened.
  for (int bad : {h, -1, 300, 77}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(invalid([&] { testsupport::Coded(dos::Close(bad), &err); }));
    EXPECT_TRUE(invalid([&] { testsupport::Coded(dos::Read(bad, buf, 4), &err); }));
    EXPECT_TRUE(invalid([&] { testsupport::Coded(dos::Write(bad, buf, 4), &err); }));
    EXPECT_TRUE(invalid([&] { testsupport::Coded(dos::Seek(bad, 0, 0), &err); }));
    EXPECT_TRUE(invalid([&] { testsupport::Coded(dos::LockRange(bad, 0, 1, false), &err); }));
  }
  // The standard devices are never closed.
  EXPECT_TRUE(testsupport::Coded(dos::Close(1), &err));
  EXPECT_EQ(err, 0);
}

TEST_F(DosFs, ReadWriteSeekAndTheAccessOfAHandle) {
  drive.Put("FILE.DAT", "0123456789");
  uint16_t err = 0;
  char buf[16] = {};
  // Two handles on one file, one for reading and one for writing. Neither mode denies anything, so
  // both opens work, and each handle keeps its own file pointer.
  const int r = MustOpen("FILE.DAT", 0x40);
  const int w = MustOpen("FILE.DAT", 0x41);
  EXPECT_EQ(testsupport::Coded(dos::Write(r, "x", 1), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_EQ(testsupport::Coded(dos::Read(w, buf, 1), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);

  // The file has 10 bytes, so 3 before the end is 7, and a read of 16 returns just the 3 that are
  // left. At the end a read returns 0 with no error, which tells the end of the file from a
  // failure.
  EXPECT_EQ(testsupport::Coded(dos::Seek(r, -3, 2), &err), 7);
  EXPECT_EQ(testsupport::Coded(dos::Read(r, buf, 16), &err), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(testsupport::Coded(dos::Read(r, buf, 16), &err), 0);
  EXPECT_EQ(err, 0);
  // The last argument is the origin: 0 the start, 1 the file pointer, 2 the end. From 2 the
  // pointer goes 3 on to 5; 6 back from there would be -1 and is refused. Origin 3 does not exist.
  EXPECT_EQ(testsupport::Coded(dos::Seek(r, 2, 0), &err), 2);
  EXPECT_EQ(testsupport::Coded(dos::Seek(r, 3, 1), &err), 5);
  EXPECT_EQ(testsupport::Coded(dos::Seek(r, -6, 1), &err), -1);
  EXPECT_NE(err, 0);
  EXPECT_EQ(testsupport::Coded(dos::Seek(r, 0, 3), &err), -1);
  EXPECT_EQ(err, dos::kErrInvalidFunction);

  // Seeking past the end is allowed and changes nothing yet. The write at 12 then fills bytes 10
  // and 11 with zeros, which makes 14 bytes in all; the expected string needs its length given
  // because it contains zeros.
  EXPECT_EQ(testsupport::Coded(dos::Seek(w, 12, 0), &err), 12);
  EXPECT_EQ(testsupport::Coded(dos::Write(w, "AB", 2), &err), 2);
  EXPECT_EQ(drive.Get("FILE.DAT"), std::string("0123456789\0\0AB", 14));
  // A write of no bytes cuts the file at the file pointer.
  EXPECT_EQ(testsupport::Coded(dos::Seek(w, 4, 0), &err), 4);
  EXPECT_EQ(testsupport::Coded(dos::Write(w, nullptr, 0), &err), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(drive.Get("FILE.DAT"), "0123");
}

// A file holding secrets is closed to other users from its creation on, whatever the umask, and
// one left open to them by an earlier run is closed before anything is written to it.
TEST_F(DosFs, AFileMadeForOwnerAndGroupIsNeverOpenToOthers) {
  // With the umask at 0 the host takes no permission away, so 0660 can only come from the
  // requested access, and 0666 shows the plain case. The mask belongs to the process and is put
  // back at the end.
  const mode_t savedMask = ::umask(0);
  drive.Put("LEFT.DAT", "left by a killed run");
  ASSERT_EQ(::chmod(drive.Host("LEFT.DAT").c_str(), 0666), 0);
  struct Case {
    const char* name;
    dos::HostAccess access;
    mode_t want;
  };
  for (const Case c : {Case{"SECRET.DAT", dos::HostAccess::kOwnerAndGroup, 0660},
                       Case{"LEFT.DAT", dos::HostAccess::kOwnerAndGroup, 0660},
                       Case{"MENU.DAT", dos::HostAccess::kAsUmask, 0666}}) {
    uint16_t err = 0;
    const int h = testsupport::Coded(dos::Create(c.name, 0, c.access), &err);
    ASSERT_GE(h, 5) << c.name;
    open_.push_back(h);
    struct stat st {};
    ASSERT_EQ(::stat(drive.Host(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << c.name;  // before a byte of it is written
  }
  ::umask(savedMask);
}

TEST_F(DosFs, CreateSpellsNewNamesInUpperCaseAndTruncates) {
  drive.Put("old.dat", "old contents");
  uint16_t err = 0;
  int h = testsupport::Coded(dos::Create("new.dat", 0), &err);
  ASSERT_GE(h, 5);
  open_.push_back(h);
  EXPECT_TRUE(drive.Exists("NEW.DAT"));
  EXPECT_FALSE(drive.Exists("new.dat"));
  // The name differs from the host's old.dat only in case, so Create must empty that file and not
  // add a second one beside it.
  h = testsupport::Coded(dos::Create("OLD.DAT", 0), &err);
  ASSERT_GE(h, 5);
  open_.push_back(h);
  EXPECT_FALSE(drive.Exists("OLD.DAT"));  // the existing host spelling is kept
  EXPECT_EQ(drive.Get("old.dat"), "");
  EXPECT_EQ(testsupport::Coded(dos::Write(h, "abc", 3), &err), 3);
  EXPECT_EQ(testsupport::Coded(dos::Seek(h, 0, 0), &err), 0);
  char buf[3];
  EXPECT_EQ(testsupport::Coded(dos::Read(h, buf, 3), &err), 3);  // created files are read/write

  drive.Put("RO.DAT", "keep");
  drive.MakeReadOnly("RO.DAT");
  EXPECT_EQ(testsupport::Coded(dos::Create("RO.DAT", 0), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_EQ(drive.Get("RO.DAT"), "keep");
  EXPECT_EQ(testsupport::Coded(dos::Create("NONE\\X.DAT", 0), &err), -1);
  EXPECT_EQ(err, dos::kErrPathNotFound);

  h = testsupport::Coded(dos::Create("HIDDEN.DAT", dos::kAttrHidden | dos::kAttrReadOnly), &err);
  ASSERT_GE(h, 5);
  open_.push_back(h);
  // The read-only attribute binds later opens, not the handle that created the file: the write
  // works although the owner's write bit is already off on the host.
  EXPECT_EQ(testsupport::Coded(dos::Write(h, "x", 1), &err), 1);
  struct stat st;
  ASSERT_EQ(::stat(drive.Host("HIDDEN.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  dos::SearchRec rec;
  // A hidden file is found only when the mask has the hidden bit 0x02. The mask 0x20 does not ask
  // for it, so the same name is not found at first.
  EXPECT_FALSE(testsupport::Coded(dos::FindFirst("HIDDEN.DAT", 0x20, &rec), &err));
  ASSERT_TRUE(testsupport::Coded(dos::FindFirst("HIDDEN.DAT", 0x02, &rec), &err));
  EXPECT_EQ(rec.attr, dos::kAttrHidden | dos::kAttrReadOnly);
}

// A search told which names to pass over returns the others with what it found out about them,
// and is never asked about a name it does not list; the directory searched is the one listed,
// even when its path names another directory by the time the entries are looked up.
TEST_F(DosFs, SearchPassesOverTheNamesItIsToldToSkip) {
  drive.Put("AREA/OLD1.ZIP", "1");
  drive.Put("AREA/NEW.ZIP", "new");
  drive.Put("AREA/NEWER.ZIP", "55555");
  drive.Put("AREA/OLD2.ZIP", "22");
  drive.Put("AREA/long-host-name.zip", "x");
  std::vector<std::string> asked;
  // Notes each name it is asked about, so that the order and number of the questions can be
  // checked at the end, and passes over those starting with OLD.
  auto skip = [&asked](const std::string& name) {
    asked.push_back(name);
    return name.starts_with("OLD");
  };
  dos::SearchRec rec;
  ASSERT_TRUE(dos::FindFirst("AREA\\*.ZIP", 0x20, &rec, skip).ok());
  EXPECT_EQ(rec.name, "NEW.ZIP");
  EXPECT_EQ(rec.size, 3);
  // The directory moves away and another takes its name: the search goes on in the first.
  std::filesystem::rename(drive.Host("AREA"), drive.Host("MOVED"));
  drive.Put("AREA/NEWER.ZIP", "4444");
  ASSERT_TRUE(dos::FindNext(&rec).ok());
  EXPECT_EQ(rec.name, "NEWER.ZIP");
  // The sizes tell the two directories apart: NEWER.ZIP has 5 bytes in the one that was moved and
  // 4 in the one that took its name.
  EXPECT_EQ(rec.size, 5);
  EXPECT_FALSE(dos::FindNext(&rec).ok());
  // Each DOS name was asked about once, in name order. The name long-host-name.zip is missing
  // because it has no DOS form and is never listed.
  EXPECT_EQ(asked, (std::vector<std::string>{"NEW.ZIP", "NEWER.ZIP", "OLD1.ZIP", "OLD2.ZIP"}));
}

// A search for one name finds the entry an open would find, whichever way the host spells it.
TEST_F(DosFs, SearchForOneNameFindsTheSpellingAnOpenFinds) {
  // Both spellings exist side by side and their sizes tell them apart: 5 bytes for the upper-case
  // file, which must win, and 10 for the other.
  drive.Put("BOTH.TXT", "upper");
  drive.Put("both.txt", "lower case");
  drive.Put("lower.txt", "only lower");
  uint16_t err = 0;
  const int h = testsupport::Coded(dos::Create("SECRET.TXT", dos::kAttrHidden), &err);
  ASSERT_GE(h, 5);
  open_.push_back(h);
  const struct {
    const char* pattern;
    uint8_t mask;
    const char* name;  // nullptr: nothing found
    int32_t size;
  } cases[] = {
      {"BOTH.TXT", 0x20, "BOTH.TXT", 5},     {"both.txt", 0x20, "BOTH.TXT", 5},
      {"LOWER.TXT", 0x20, "LOWER.TXT", 10},  {"SECRET.TXT", 0x20, nullptr, 0},
      {"SECRET.TXT", 0x02, "SECRET.TXT", 0}, {"NONE.TXT", 0x20, nullptr, 0},
  };
  for (const auto& c : cases) {
    dos::SearchRec rec;
    const bool found = dos::FindFirst(c.pattern, c.mask, &rec).ok();
    ASSERT_EQ(found, c.name != nullptr) << c.pattern;
    if (!found) continue;
    EXPECT_EQ(rec.name, c.name) << c.pattern;
    EXPECT_EQ(rec.size, c.size) << c.pattern;
    // One name gives one entry at most, so the second spelling of BOTH.TXT must not follow as
    // another match.
    EXPECT_FALSE(dos::FindNext(&rec).ok()) << c.pattern;
  }
}

TEST_F(DosFs, EraseAndRename) {
  drive.Put("a.txt", "A");
  drive.Put("B.TXT", "B");
  drive.Put("RO.TXT", "R");
  drive.MakeReadOnly("RO.TXT");
  std::filesystem::create_directories(drive.Host("SUB"));
  uint16_t err = 0;
  struct Case {
    const char* from;
    const char* to;
    uint16_t err;
  };
  // An existing target is never overwritten and gives 5. A missing source gives 2; a target in a
  // missing directory, on a drive not mapped or with a malformed name gives 3.
  const Case renames[] = {
      {"MISSING.TXT", "X.TXT", 2}, {"A.TXT", "B.TXT", 5},    {"A.TXT", "NONE\\X.TXT", 3},
      {"A.TXT", "D:\\X.TXT", 3},   {"A.TXT", "bad|name", 3},
  };
  for (const Case& c : renames) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_FALSE(testsupport::Coded(dos::Rename(c.from, c.to), &err));
    EXPECT_EQ(err, c.err);
  }
  EXPECT_EQ(drive.Get("a.txt"), "A");
  // A rename may move a file into another directory of the drive, and the new name is put in upper
  // case. A target without a path means the current directory, here the root, which is how the
  // file comes back.
  ASSERT_TRUE(testsupport::Coded(dos::Rename("A.TXT", "SUB\\c.txt"), &err));
  EXPECT_EQ(drive.Get("SUB/C.TXT"), "A");
  ASSERT_TRUE(testsupport::Coded(dos::Rename("C:\\SUB\\C.TXT", "c.txt"), &err));
  EXPECT_EQ(drive.Get("C.TXT"), "A");

  EXPECT_FALSE(testsupport::Coded(dos::Erase("MISSING.TXT"), &err));
  EXPECT_EQ(err, dos::kErrFileNotFound);
  EXPECT_FALSE(testsupport::Coded(dos::Erase("RO.TXT"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_FALSE(testsupport::Coded(dos::Erase("SUB"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_TRUE(testsupport::Coded(dos::Erase("c.txt"), &err));
  EXPECT_FALSE(drive.Exists("C.TXT"));

  // A file that is open cannot be erased, renamed or truncated by anyone else.
  const int h = MustOpen("B.TXT", 0x40);
  // The handle belongs to this same process and its mode denies nothing, yet erasing, renaming and
  // creating are all refused while it is open.
  ASSERT_GE(h, 5);
  EXPECT_FALSE(testsupport::Coded(dos::Erase("B.TXT"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_FALSE(testsupport::Coded(dos::Rename("B.TXT", "D.TXT"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_EQ(testsupport::Coded(dos::Create("B.TXT", 0), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_EQ(drive.Get("B.TXT"), "B");
}

// A file written whole replaces the old one as the sysop had set it up: the BBS nodes that may
// read it (its group, its permission bits) still may, whatever the writer's umask.
TEST_F(DosFs, AReplacedFileKeepsItsHostModeAndGroup) {
  drive.Put("LIST.BBS", "old");
  drive.Put("TW000001.$$$", "new");
  const std::string target = drive.Host("LIST.BBS");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  // A group the writer may give away: as root any, else one of its own.
  const gid_t group = ::geteuid() == 0 ? before.st_gid + 1 : before.st_gid;
  // An owner of -1 leaves the owner alone and changes only the group. As root the new group
  // differs from the one the file had, so taking over the writer's group would show.
  if (::chown(target.c_str(), static_cast<uid_t>(-1), group) != 0)
    GTEST_SKIP() << "cannot give the file another group here";
  // The new file gets 0600 on purpose, so that the 0640 found afterwards can only have come from
  // the file it replaced.
  ASSERT_EQ(::chmod(drive.Host("TW000001.$$$").c_str(), 0600), 0);
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(dos::ReplaceFile("TW000001.$$$", "LIST.BBS"), &err));
  EXPECT_EQ(drive.Get("LIST.BBS"), "new");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_gid, group);
}

// A file that the sysop made a link (a listing kept in another directory) stays a link when it
// is replaced: the new contents go where it leads.
TEST_F(DosFs, AReplacedLinkStaysALinkAndItsTargetTakesTheContents) {
  namespace fs = std::filesystem;
  fs::create_directories(drive.Host("SHARED"));
  drive.Put("SHARED/REAL.LST", "old");
  // The link is relative and counts from the directory it stands in, not from that of the process.
  fs::create_symlink("SHARED/REAL.LST", drive.Host("LIST.BBS"));
  drive.Put("TW000001.$$$", "new");
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(dos::ReplaceFile("TW000001.$$$", "LIST.BBS"), &err));
  // A plain rename over the name would have put a regular file in the place of the link and left
  // REAL.LST with its old contents.
  EXPECT_TRUE(fs::is_symlink(drive.Host("LIST.BBS")));
  EXPECT_EQ(drive.Get("SHARED/REAL.LST"), "new");
  EXPECT_FALSE(drive.Exists("TW000001.$$$"));
}

TEST(DosDrives, RenameStaysOnItsDrive) {
  ScratchDrive a, b;
  ASSERT_TRUE(dos::ConfigureDrives("C=" + a.dir() + ";D=" + b.dir()));
  a.Put("A.TXT", "a");
  uint16_t err = 0;
  // The drive letters decide: the error is given although both names are valid and both drives are
  // writable.
  EXPECT_FALSE(testsupport::Coded(dos::Rename("C:\\A.TXT", "D:\\A.TXT"), &err));
  EXPECT_EQ(err, dos::kErrNotSameDevice);
  EXPECT_TRUE(testsupport::Coded(dos::Rename("C:\\A.TXT", "C:\\B.TXT"), &err));
  EXPECT_TRUE(testsupport::Coded(dos::ChangeDir("D:\\"), &err));
  // GetDrive counts from 0, so 3 is D:, which ChangeDir has made the current drive.
  EXPECT_EQ(dos::GetDrive(), 3);
  EXPECT_EQ(testsupport::Coded(dos::HostPath("NEW.TXT"), &err), b.dir() + "/NEW.TXT");
  // A letter without a backslash means the current directory of that drive. C: was never changed,
  // so this is its root although D: is current.
  EXPECT_EQ(testsupport::Coded(dos::HostPath("C:B.TXT"), &err), a.dir() + "/B.TXT");
}

// A drive marked read-only refuses every change with 5 (what a CD-ROM gives), even where the host
// would allow it (tests run as root, where a read-only directory stops nothing), and still reads.
TEST(DosDrives, AReadOnlyDriveRefusesEveryChangeAndStillReads) {
  ScratchDrive a, cd;
  cd.Put("FILE.ZIP", "zip");
  cd.Put("SUB/INNER.TXT", "in");
  // The mark :ro follows the directory, and blanks around it are accepted.
  ASSERT_TRUE(dos::ConfigureDrives("C=" + a.dir() + ";D=" + cd.dir() + " :ro "));
  // DriveReadOnly counts from 1 for A:, so 3 is C: and 4 is D:.
  EXPECT_FALSE(dos::DriveReadOnly(3));
  EXPECT_TRUE(dos::DriveReadOnly(4));
  uint16_t err = 0;
  // Each entry tries one change and returns true if it went through. Calls that give a handle
  // count as successful from 0 up, since a refusal gives -1.
  const std::function<bool()> changes[] = {
      [&] { return testsupport::Coded(dos::Open("D:\\FILE.ZIP", 0x01), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Open("D:\\FILE.ZIP", 0x42), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Create("D:\\FILE.ZIP", 0), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Create("D:\\NEW.TXT", 0), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Erase("D:\\FILE.ZIP"), &err); },
      [&] { return testsupport::Coded(dos::Rename("D:\\FILE.ZIP", "D:\\OTHER.ZIP"), &err); },
      [&] { return testsupport::Coded(dos::Rename("D:\\SUB", "D:\\SUB2"), &err); },
      [&] { return testsupport::Coded(dos::MakeDir("D:\\NEWDIR"), &err); },
      [&] { return testsupport::Coded(dos::RemoveDir("D:\\SUB"), &err); },
      [&] { return testsupport::Coded(dos::Erase("D:\\SUB\\INNER.TXT"), &err); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    // Cleared first, so that the 5 expected below must come from this change and not from the one
    // before.
    err = 0;
    EXPECT_FALSE(changes[i]()) << "change " << i;
    EXPECT_EQ(err, dos::kErrAccessDenied) << "change " << i;
  }
  EXPECT_EQ(cd.Get("FILE.ZIP"), "zip");
  EXPECT_EQ(cd.Get("SUB/INNER.TXT"), "in");
  EXPECT_FALSE(cd.Exists("NEW.TXT"));
  EXPECT_FALSE(cd.Exists("NEWDIR"));
  // A missing file is still missing, not refused.
  EXPECT_FALSE(testsupport::Coded(dos::Erase("D:\\NONE.TXT"), &err));
  EXPECT_EQ(err, dos::kErrFileNotFound);
  // Reading, searching and changing into it work; the other drive is writable.
  const int h = testsupport::Coded(dos::Open("D:\\FILE.ZIP", 0x40), &err);
  ASSERT_GE(h, 0) << err;
  char buf[8];
  EXPECT_EQ(testsupport::Coded(dos::Read(h, buf, sizeof buf), &err), 3);
  EXPECT_TRUE(testsupport::Coded(dos::Close(h), &err));
  dos::SearchRec rec;
  EXPECT_TRUE(testsupport::Coded(dos::FindFirst("D:\\*.ZIP", 0, &rec), &err));
  EXPECT_TRUE(testsupport::Coded(dos::ChangeDir("D:\\SUB"), &err));
  const int w = testsupport::Coded(dos::Create("C:\\NEW.TXT", 0), &err);
  EXPECT_GE(w, 0) << err;
  testsupport::Coded(dos::Close(w), &err);
  EXPECT_TRUE(dos::DriveReadOnly(0)) << "D: is the current drive now";
}

// A link on a writable drive that leads into a read-only one writes nothing there: whatever a
// path passes through, the medium it ends on decides. The link itself is the writable drive's:
// erasing it is allowed and leaves the medium alone.
TEST(DosDrives, ALinkIntoAReadOnlyDriveWritesNothingThere) {
  namespace fs = std::filesystem;
  ScratchDrive a, cd;
  cd.Put("FILE.ZIP", "zip");
  cd.Put("SUB/INNER.TXT", "in");
  ASSERT_TRUE(dos::ConfigureDrives("C=" + a.dir() + ";D=" + cd.dir() + ":ro"));
  // Both links point into D:. That drive is mapped, so they may be followed, and a refusal below
  // can only be due to the read-only mark.
  fs::create_symlink(cd.Host("FILE.ZIP"), a.Host("LINKED.ZIP"));
  fs::create_symlink(cd.Host("SUB"), a.Host("CDSUB"));
  uint16_t err = 0;
  // The names all start with C:, a writable drive, and lead through a link into D:. A check of the
  // drive letter alone would let them pass.
  const std::function<bool()> changes[] = {
      [&] { return testsupport::Coded(dos::Open("C:\\LINKED.ZIP", 0x02), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Create("C:\\LINKED.ZIP", 0), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Create("C:\\CDSUB\\NEW.TXT", 0), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Open("C:\\CDSUB\\INNER.TXT", 0x01), &err) >= 0; },
      [&] { return testsupport::Coded(dos::Erase("C:\\CDSUB\\INNER.TXT"), &err); },
      [&] {
        return testsupport::Coded(dos::Rename("C:\\CDSUB\\INNER.TXT", "C:\\CDSUB\\OTHER.TXT"),
                                  &err);
      },
      [&] { return testsupport::Coded(dos::MakeDir("C:\\CDSUB\\NEWDIR"), &err); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    err = 0;
    EXPECT_FALSE(changes[i]()) << "change " << i;
    EXPECT_EQ(err, dos::kErrAccessDenied) << "change " << i;
  }
  EXPECT_EQ(cd.Get("FILE.ZIP"), "zip");
  EXPECT_EQ(cd.Get("SUB/INNER.TXT"), "in");
  EXPECT_FALSE(cd.Exists("SUB/NEW.TXT"));
  EXPECT_FALSE(cd.Exists("SUB/NEWDIR"));
  // Reading through the link works, and the link is the writable drive's own entry.
  const int h = testsupport::Coded(dos::Open("C:\\LINKED.ZIP", 0x40), &err);
  ASSERT_GE(h, 0) << err;
  testsupport::Coded(dos::Close(h), &err);
  EXPECT_TRUE(testsupport::Coded(dos::Erase("C:\\LINKED.ZIP"), &err)) << err;
  EXPECT_EQ(cd.Get("FILE.ZIP"), "zip");
}

// ---------------------------------------------------------------------------------------------
// Directory search

TEST_F(DosFs, FindFirstHonoursTheAttributeMask) {
  drive.Put("FILE.TXT", "12345");
  drive.Put("lower.txt", "");
  drive.Put("RO.TXT", "");
  drive.MakeReadOnly("RO.TXT");
  // HID.TXT and SYS.TXT get their DOS attributes further down; until then they are plain files to
  // the host.
  drive.Put("HID.TXT", "");
  drive.Put("SYS.TXT", "");
  drive.Put("toolongname.txt", "");
  drive.Put("two.dots.txt", "");
  drive.Put(".profile", "");
  drive.Put("con.txt", "");  // a device name on DOS
  drive.Put("NUL", "");
  drive.Put("DIR/INNER.DAT", "");
  // DOS attributes with no host counterpart are read from this extended attribute as hexadecimal
  // text: 0x22 is hidden and archive, 0x4 is system. The lengths 4 and 3 leave out the closing
  // zero byte.
  ASSERT_EQ(::setxattr(drive.Host("HID.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  ASSERT_EQ(::setxattr(drive.Host("SYS.TXT").c_str(), "user.DOSATTRIB", "0x4", 3, 0), 0);
  struct Case {
    const char* pattern;
    uint8_t mask;
    const char* names;  // space-separated, or the error code
  };
  // Plain and read-only files are listed whatever the mask; 0x02 adds hidden files, 0x04 system
  // files and 0x10 directories. The root has no "." or "..", a subdirectory has both. A pattern of
  // "*" without a dot matches only names without an extension. Host names that are device names or
  // have no DOS form never appear. Error 18 means that nothing matched, 3 that the path or the
  // pattern is not valid.
  const Case cases[] = {
      {"*.*", 0x20, "FILE.TXT LOWER.TXT RO.TXT"},
      {"*.*", 0x00, "FILE.TXT LOWER.TXT RO.TXT"},
      {"*.*", 0x3F, "DIR FILE.TXT HID.TXT LOWER.TXT RO.TXT SYS.TXT"},
      {"*.*", 0x10, "DIR FILE.TXT LOWER.TXT RO.TXT"},
      {"*.*", 0x02, "FILE.TXT HID.TXT LOWER.TXT RO.TXT"},
      {"C:\\*.TXT", 0x06, "FILE.TXT HID.TXT LOWER.TXT RO.TXT SYS.TXT"},
      {"f*.*", 0x20, "FILE.TXT"},
      {"R?.TXT", 0x20, "RO.TXT"},
      {"????.TXT", 0x20, "FILE.TXT RO.TXT"},  // a ? also matches the end of a name
      {"*", 0x3F, "DIR"},
      {"DIR\\*.*", 0x20, "INNER.DAT"},
      {"C:\\DIR\\*.*", 0x10, ". .. INNER.DAT"},
      {"NONE.*", 0x3F, "18"},
      {"*.*", 0x08, "18"},  // no volume label
      {"MISSING\\*.*", 0x3F, "3"},
      {"*.*.*", 0x3F, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " mask " + std::to_string(c.mask));
    dos::SearchRec rec;
    uint16_t err = 0;
    std::string names;
    for (bool ok = testsupport::Coded(dos::FindFirst(c.pattern, c.mask, &rec), &err); ok;
         ok = testsupport::Coded(dos::FindNext(&rec), &err))
      names += (names.empty() ? "" : " ") + rec.name;
    // With no match, err still holds the code of the failed FindFirst, and this takes the place of
    // the names.
    if (names.empty()) names = std::to_string(err);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(DosFs, FindFirstReportsAttributesSizeAndLocalTime) {
  drive.Put("FILE.TXT", "12345");
  drive.Put("RO.TXT", "");
  drive.MakeReadOnly("RO.TXT");
  std::tm tm{};
  // Months count from 0, so 5 is June. With tm_isdst at -1 mktime itself works out whether summer
  // time applies.
  tm.tm_year = 1994 - 1900, tm.tm_mon = 5, tm.tm_mday = 17, tm.tm_hour = 13, tm.tm_min = 45,
  tm.tm_sec = 31, tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  struct utimbuf ut {
    t, t
  };
  ASSERT_EQ(::utime(drive.Host("FILE.TXT").c_str(), &ut), 0);
  dos::SearchRec rec;
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(dos::FindFirst("FILE.TXT", 0x20, &rec), &err));
  EXPECT_EQ(rec.size, 5);
  EXPECT_EQ(rec.attr, dos::kAttrArchive);
  // DOS keeps seconds in steps of two, so the 31 set above comes back as 30.
  const dos::DosDateTime dt = dos::UnpackTime(rec.time);
  EXPECT_EQ(std::vector<int>({dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second}),
            std::vector<int>({1994, 6, 17, 13, 45, 30}));
  const int h = MustOpen("FILE.TXT", 0x40);
  // The time read through a handle must be the same packed value as the one the search gave.
  EXPECT_EQ(testsupport::Coded(dos::FileDateTime(h), &err), rec.time);
  ASSERT_TRUE(testsupport::Coded(dos::FindFirst("RO.TXT", 0x20, &rec), &err));
  EXPECT_EQ(rec.attr, dos::kAttrArchive | dos::kAttrReadOnly);
}

TEST(DosTime, PackAndUnpack) {
  struct Case {
    dos::DosDateTime in;
    uint32_t packed;
    dos::DosDateTime out;
  };
  // The high word holds the year since 1980, the month and the day, the low word hours, minutes
  // and half seconds. For 1994 the year field is 1994 - 1980 = 14, and 31 seconds become 31 / 2 =
  // 15, unpacked as 30. Dates before 1980 become the first moment that fits, 0x00210000 with month
  // 1 and day 1, and dates after 2107 the last one.
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000, {1980, 1, 1, 0, 0, 0}},
      {{1994, 6, 17, 13, 45, 31},
       (14u << 9 | 6 << 5 | 17) << 16 | (13u << 11 | 45 << 5 | 15),
       {1994, 6, 17, 13, 45, 30}},
      {{2107, 12, 31, 23, 59, 58},
       (127u << 9 | 12 << 5 | 31) << 16 | (23u << 11 | 59 << 5 | 29),
       {2107, 12, 31, 23, 59, 58}},
      {{1970, 5, 5, 5, 5, 5}, 0x00210000, {1980, 1, 1, 0, 0, 0}},
      {{2150, 1, 1, 0, 0, 0},
       (127u << 9 | 12 << 5 | 31) << 16 | (23u << 11 | 59 << 5 | 29),
       {2107, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.year);
    EXPECT_EQ(dos::PackTime(c.in), c.packed);
    const dos::DosDateTime u = dos::UnpackTime(c.packed);
    EXPECT_EQ(std::vector<int>({u.year, u.month, u.day, u.hour, u.minute, u.second}),
              std::vector<int>(
                  {c.out.year, c.out.month, c.out.day, c.out.hour, c.out.minute, c.out.second}));
  }
}

TEST(DosTime, SystemDateAndTimeComeFromTheProgramsClock) {
  platform::DateTime start;
  // One second before the end of 29 February in a leap year. The 1500 ms carry through second,
  // minute, hour, day and month, and the half second left over is dropped.
  start.year = 1996, start.month = 2, start.day = 29, start.hour = 23, start.minute = 59,
  start.second = 59;
  platform::TestClock clock(start);
  platform::SetClock(&clock);
  clock.Advance(1500);
  const dos::DosDateTime now = dos::Now();
  // The clock is a local object, so the program must let go of the pointer before the test
  // returns. The time was fetched before that.
  platform::SetClock(nullptr);
  EXPECT_EQ(std::vector<int>({now.year, now.month, now.day, now.hour, now.minute, now.second}),
            std::vector<int>({1996, 3, 1, 0, 0, 0}));
}

TEST_F(DosFs, DiskFreeCountsBytesBeyondFourGigabytes) {
  struct statvfs v;
  ASSERT_EQ(::statvfs(drive.dir().c_str(), &v), 0);
  // Both factors are widened before the multiplication, so that the product cannot overflow a
  // narrower type on a large disk.
  const int64_t expected = static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
  const int64_t got = dos::DiskFree(0);
  // Other processes may write to the disk between the two measurements, so a difference of 64 MB
  // is accepted.
  EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), 64.0 * 1024 * 1024);
  // Drive C: named by number is the same drive; other tests write meanwhile, so only near.
  EXPECT_NEAR(static_cast<double>(dos::DiskFree(3)), static_cast<double>(got), 64.0 * 1024 * 1024);
  EXPECT_EQ(dos::DiskFree(4), -1);
}

// ---------------------------------------------------------------------------------------------
// Sharing and locks between processes

struct MatrixRow {
  // The open modes of the two processes, in the order in which they open the file.
  uint8_t first, second;
  // Whether the second open works, on a writable file and on one that is read-only on the host.
  bool ok, okReadOnly;
};

std::vector<MatrixRow> LoadMatrix() {
  // The table is found beside this source file, so the source tree has to be in place when the
  // test runs.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data/dos-share-matrix.csv");
  std::vector<MatrixRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("first", 0) == 0) continue;
    std::stringstream ss(line);
    std::string a, b, r, ro;
    std::getline(ss, a, ',');
    std::getline(ss, b, ',');
    std::getline(ss, r, ',');
    std::getline(ss, ro, ',');
    // Modes are read as hexadecimal numbers. Anything but exactly "ok" in a result column counts
    // as a refusal, so a misspelt entry becomes an expected error.
    rows.push_back({static_cast<uint8_t>(std::stoul(a, nullptr, 16)),
                    static_cast<uint8_t>(std::stoul(b, nullptr, 16)), r == "ok", ro == "ok"});
  }
  return rows;
}

TEST_F(DosFs, SharingMatrixBetweenTwoProcesses) {
  const std::vector<MatrixRow> rows = LoadMatrix();
  // Three accesses times five sharing modes make 15 modes, and 15 by 15 pairs make 225 rows. A
  // table that cannot be read gives no rows and stops here instead of passing without a single
  // check.
  ASSERT_EQ(rows.size(), 225u);
  drive.Put("SHARE.DAT", "data");
  drive.Put("RO.DAT", "data");
  drive.MakeReadOnly("RO.DAT");
  Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  for (const MatrixRow& row : rows) {
    for (bool readOnly : {false, true}) {
      char label[64];
      std::snprintf(label, sizeof label, "first 0x%02X second 0x%02X%s", row.first, row.second,
                    readOnly ? " read-only file" : "");
      SCOPED_TRACE(label);
      const char* file = readOnly ? "RO.DAT" : "SHARE.DAT";
      const std::string reply =
          other.Cmd("open " + std::string(file) + " " + std::to_string(row.first));
      // An access other than 0 asks to write. The other process then holds nothing, so there is no
      // second open to try and no handle to close.
      if (readOnly && (row.first & 7) != 0) {
        EXPECT_EQ(reply, "err 5");  // nobody opens a read-only file for writing
        continue;
      }
      ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
      bool expectOk = readOnly ? row.okReadOnly : row.ok;
      // The file's own protection comes before sharing: a second open that wants to write fails
      // whatever the table says about the pair.
      if (readOnly && (row.second & 7) != 0) expectOk = false;
      EXPECT_EQ(OpenError(file, row.second), expectOk ? 0 : dos::kErrAccessDenied);
      // Both sides let go before the next pair; a handle left open would take part in its result.
      CloseAll();
      EXPECT_EQ(other.Cmd("close " + reply.substr(3)), "ok");
    }
  }
}

TEST_F(DosFs, RacingExclusiveOpensNeverBothSucceed) {
  drive.Put("TWNODE.DAT", std::string(256, 'n'));
  struct Case {
    const char* modes[4];
  };
  const Case cases[] = {
      {{"0x12", "0x12", "0x12", "0x12"}},  // read/write deny all
      {{"0x10", "0x10", "0x10", "0x10"}},  // read deny all: a read-only host handle
      {{"0x12", "0x10", "0x11", "0x30"}},  // mixed, every pair conflicts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modes[0]) + " " + c.modes[1] + " " + c.modes[2] + " " + c.modes[3]);
    std::vector<std::unique_ptr<Holder>> nodes;
    for (int i = 0; i < 4; ++i) {
      nodes.push_back(std::make_unique<Holder>(drive.dir()));
      ASSERT_TRUE(nodes.back()->running());
    }
    // The commands go out to all four processes before any reply is read. Waiting for each reply
    // in turn would let them run one after another, and nothing would race.
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(nodes[i]->Send(std::string("race TWNODE.DAT ") + c.modes[i] + " 400"));
    int successes = 0;
    for (auto& n : nodes) {
      std::istringstream reply(n->Reply());
      std::string ok;
      // Starting at -1 makes a reply that breaks off count as an error: the overlaps would then
      // not be 0.
      int wins = -1, overlaps = -1;
      reply >> ok >> wins >> overlaps;
      EXPECT_EQ(ok, "ok");
      EXPECT_EQ(overlaps, 0);
      successes += wins;
    }
    // Without a single success the absence of overlaps would prove nothing.
    EXPECT_GT(successes, 0);
  }
}

TEST_F(DosFs, ACreatedFileKeepsSharingOpensOutUntilClosed) {
  Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  const std::string reply = other.Cmd("create LIST.TXT");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  EXPECT_EQ(other.Cmd("write " + reply.substr(3) + " partial"), "ok 7");
  // The modes range from denying nothing to denying everything. The creating handle keeps them all
  // out, so nobody gets to read the half-written list.
  for (uint8_t mode : {0x40, 0x42, 0x20, 0x10})
    EXPECT_EQ(OpenError("LIST.TXT", mode), dos::kErrAccessDenied) << int(mode);
  uint16_t err = 0;
  EXPECT_FALSE(testsupport::Coded(dos::Erase("LIST.TXT"), &err));
  EXPECT_EQ(err, dos::kErrAccessDenied);
  EXPECT_EQ(other.Cmd("close " + reply.substr(3)), "ok");
  EXPECT_EQ(OpenError("LIST.TXT", 0x40), 0);
  EXPECT_EQ(drive.Get("LIST.TXT"), "partial");
}

TEST_F(DosFs, RegionLocksBetweenProcesses) {
  drive.Put("REC.DAT", std::string(1024, 'r'));
  Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  const std::string reply = other.Cmd("open REC.DAT 0x42");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
  const std::string oh = reply.substr(3);
  // Locks the bytes 256 to 511; the cases below are laid around these two edges.
  ASSERT_EQ(other.Cmd("lock " + oh + " 256 256"), "ok");
  const int h = MustOpen("REC.DAT", 0x42);
  uint16_t err = 0;
  struct Case {
    uint32_t offset, length;
    bool ok;
  };
  // The refused regions are the same one, a byte inside it, one reaching its first byte (0 to 256)
  // and one starting on its last (511). Regions that only touch it, 0 to 255 and 512 to 1023, are
  // granted. In the last case offset plus length goes beyond 32 bits; the sum must not wrap round,
  // and a lock past the end of the file is allowed.
  const Case locks[] = {{256, 256, false},
                        {300, 1, false},
                        {0, 257, false},
                        {511, 10, false},
                        {0, 256, true},
                        {512, 512, true},
                        {0xFFFFFF00u, 0xFFFFFFFFu, true}};
  for (const Case& c : locks) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    EXPECT_EQ(testsupport::Coded(dos::LockRange(h, c.offset, c.length, false), &err), c.ok);
    EXPECT_EQ(err, c.ok ? 0 : dos::kErrLockViolation);
    if (c.ok) {
      // Released at once, so that the following cases meet only the other process's lock.
      EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, c.offset, c.length, true), &err));
    }
  }
  // Bytes under another process's lock can be neither read nor written; others can.
  char buf[256];
  // Bytes 200 to 299 run into the lock at 256. The read fails as a whole; the 56 free bytes before
  // the lock are not returned as a short read.
  testsupport::Coded(dos::Seek(h, 200, 0), &err);
  EXPECT_EQ(testsupport::Coded(dos::Read(h, buf, 100), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);
  testsupport::Coded(dos::Seek(h, 300, 0), &err);
  EXPECT_EQ(testsupport::Coded(dos::Write(h, "w", 1), &err), -1);
  EXPECT_EQ(err, dos::kErrAccessDenied);
  testsupport::Coded(dos::Seek(h, 0, 0), &err);
  EXPECT_EQ(testsupport::Coded(dos::Read(h, buf, 256), &err), 256);
  // Byte 255 is the last one in front of the lock, so a write of one byte there must work.
  testsupport::Coded(dos::Seek(h, 255, 0), &err);
  EXPECT_EQ(testsupport::Coded(dos::Write(h, "w", 1), &err), 1);
  // An unlock must name exactly a region of the same handle.
  EXPECT_EQ(other.Cmd("unlock " + oh + " 256 100"), "err 33");
  // The region is named exactly, but it belongs to the other process's handle, so this one cannot
  // release it.
  EXPECT_FALSE(testsupport::Coded(dos::LockRange(h, 256, 256, true), &err));
  EXPECT_EQ(err, dos::kErrLockViolation);
  EXPECT_EQ(other.Cmd("unlock " + oh + " 256 256"), "ok");
  // The first unlock removed the region, so naming it again is an error and not a silent success.
  EXPECT_EQ(other.Cmd("unlock " + oh + " 256 256"), "err 33");
  EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, 256, 256, false), &err));
  // The roles are now reversed: this process holds 256 to 511, and a lock over the whole file from
  // the other side runs into it.
  EXPECT_EQ(other.Cmd("lock " + oh + " 0 1024"), "err 33");
}

TEST_F(DosFs, OverlappingLocksOfOneHandleAreRefused) {
  drive.Put("REC.DAT", std::string(512, 'r'));
  const int h = MustOpen("REC.DAT", 0x42);
  uint16_t err = 0;
  ASSERT_TRUE(testsupport::Coded(dos::LockRange(h, 0, 256, false), &err));
  // Bytes 255 and 256 are asked for, and 255 is already locked. That the same handle holds the
  // lock makes no difference.
  EXPECT_FALSE(testsupport::Coded(dos::LockRange(h, 255, 2, false), &err));
  EXPECT_EQ(err, dos::kErrLockViolation);
  EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, 256, 256, false), &err));
  EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, 0, 256, true), &err));
  // Works only because the region from 0 to 255 was released just before; the lock on the second
  // half does not reach it.
  EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, 0, 10, false), &err));
}

TEST_F(DosFs, AKilledProcessLeavesNoDenyModeOrLockBehind) {
  drive.Put("TWNODE.DAT", std::string(256, 'n'));
  Holder other(drive.dir());
  ASSERT_TRUE(other.running());
  const std::string a = other.Cmd("open TWNODE.DAT 0x12");
  ASSERT_EQ(a.rfind("ok ", 0), 0u) << a;
  ASSERT_EQ(other.Cmd("lock " + a.substr(3) + " 0 256"), "ok");
  // Shows that the deny mode is in force while the process lives; without this the success after
  // the kill would prove nothing.
  EXPECT_EQ(OpenError("TWNODE.DAT", 0x40), dos::kErrAccessDenied);
  // The process gets no chance to close or unlock anything, so whatever keeps others out has to
  // vanish with it.
  other.Kill();
  // Denying all needs the file to be free of other handles, so this open proves that the deny mode
  // is gone, and the lock below does the same for the region.
  const int h = MustOpen("TWNODE.DAT", 0x12);
  uint16_t err = 0;
  EXPECT_TRUE(testsupport::Coded(dos::LockRange(h, 0, 256, false), &err));
}

}  // namespace
