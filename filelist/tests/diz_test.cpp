// FILE_ID.DIZ taken from real archives made with Debian's zip (and 7z for a compression method
// the archive library does not read), and the child program runner's limits.
#include "filelist/diz.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "filelist/arj.h"
#include "listertest.h"

namespace filelist {
namespace {

class DizTest : public ListerTest {
 protected:
  std::string HostStr(const std::string& rel) const { return Host(rel).string(); }
  // Opened as the lister's file services would, without blocking on a pipe (which they refuse).
  platform::HostReadFile Archive(const std::string& rel) const {
    return platform::HostReadFile(::open(HostStr(rel).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  LibraryRead Lib(const std::string& rel, std::string* text = nullptr) {
    return ReadDizWithLibrary(Archive(rel), true, 64 * 1024, text, nullptr);
  }
};

const std::string kDiz = "Great Game v1.0\r\nFalling blocks for all ages\r\n";

TEST_F(DizTest, MemberReadFromEachKindOfZipOrNotAsItDeserves) {
  Zip("stored.zip", {{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", "MZ"}}, "-0");
  Zip("deflated.zip", {{"GAME.EXE", std::string(5000, 'x')}, {"FILE_ID.DIZ", kDiz}}, "-9");
  Zip("zip64.zip", {{"FILE_ID.DIZ", kDiz}}, "-fz");
  Zip("lower.zip", {{"file_id.diz", kDiz}});
  Zip("encrypted.zip", {{"FILE_ID.DIZ", kDiz}}, "-P secret");
  Zip("subfolder.zip", {{"DOCS/FILE_ID.DIZ", kDiz}, {"README.TXT", "read me"}});
  Zip("without.zip", {{"README.TXT", "read me"}});
  // Archives too large to be read whole, read block by block: the member behind a large one,
  // none at all, the central directory cut off.
  const std::string large(400 * 1024, 'x');
  Zip("large.zip", {{"GAME.EXE", large}, {"FILE_ID.DIZ", kDiz}, {"README.TXT", "read me"}}, "-0");
  Zip("large-without.zip", {{"GAME.EXE", large}, {"README.TXT", "read me"}}, "-0");
  const std::string largeWhole = Get("large.zip");
  Put("large-truncated.zip", largeWhole.substr(0, largeWhole.size() - 100));
  // A symbolic link named FILE_ID.DIZ (zip -y stores the link itself) is not the member.
  std::filesystem::create_directories(Host("l"));
  std::filesystem::create_symlink("/etc/passwd", Host("l/FILE_ID.DIZ"));
  ASSERT_TRUE(Sh("cd '" + HostStr("l") + "' && zip -q -y ../link.zip FILE_ID.DIZ"));
  // An archive of no members, the end record alone, is not one the library recognises.
  Put("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  Put("text.zip", "This is no archive at all, only text.\r\n");
  // Member names that climb out or are absolute are not at the top level.
  ASSERT_TRUE(
      Sh("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
         "z.writestr('../FILE_ID.DIZ','x'*20); z.writestr('/FILE_ID.DIZ','y'*20); "
         "z.writestr('C:\\\\FILE_ID.DIZ','z'*20); z.close()\" '" +
         HostStr("climb.zip") + "'"));
  // A pipe put where an archive was would block a reader that opened it.
  ASSERT_EQ(mkfifo(Host("fifo.zip").c_str(), 0600), 0);
  // The deflated archive cut short: its central directory is gone.
  const std::string whole = Get("deflated.zip");
  Put("truncated.zip", whole.substr(0, whole.size() / 2));

  const struct {
    const char* name;
    LibraryRead result;
  } cases[] = {
      {"stored.zip", LibraryRead::kFound},
      {"deflated.zip", LibraryRead::kFound},
      {"zip64.zip", LibraryRead::kFound},
      {"lower.zip", LibraryRead::kFound},
      {"encrypted.zip", LibraryRead::kEncrypted},
      {"subfolder.zip", LibraryRead::kNoMember},
      {"without.zip", LibraryRead::kNoMember},
      {"link.zip", LibraryRead::kNoMember},
      {"empty.zip", LibraryRead::kDamaged},
      {"text.zip", LibraryRead::kDamaged},
      {"truncated.zip", LibraryRead::kDamaged},
      {"fifo.zip", LibraryRead::kDamaged},
      {"climb.zip", LibraryRead::kNoMember},
      {"large.zip", LibraryRead::kFound},
      {"large-without.zip", LibraryRead::kNoMember},
      {"large-truncated.zip", LibraryRead::kDamaged},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(Lib(c.name, &text), c.result) << c.name;
    const auto diz = ReadFileIdDiz(Archive(c.name), diz_);
    EXPECT_EQ(diz.has_value(), c.result == LibraryRead::kFound) << c.name;
    if (c.result == LibraryRead::kFound) {
      EXPECT_EQ(text, kDiz) << c.name;
      EXPECT_EQ(diz.value_or(""), kDiz) << c.name;
    }
  }
}

TEST_F(DizTest, HugeMemberIsCutAtTheLimitNotLoadedWhole) {
  // A zip bomb in small: 20 MB of zeros deflate to some 20 KB.
  Zip("bomb.zip", {{"FILE_ID.DIZ", std::string(20 * 1024 * 1024, '\0')}}, "-9");
  ASSERT_LT(std::filesystem::file_size(Host("bomb.zip")), 100000u);
  std::string text;
  ASSERT_EQ(Lib("bomb.zip", &text), LibraryRead::kFound);
  EXPECT_EQ(text.size(), 64u * 1024);
}

TEST_F(DizTest, MethodTheLibraryRefusesIsReadByUnzip) {
  if (!std::filesystem::exists("/usr/bin/7z") || diz_.unzipPath.empty())
    GTEST_SKIP() << "needs 7z (p7zip-full) to make a Deflate64 member and unzip to read it";
  // Long and repetitive enough that 7z compresses it rather than storing it.
  std::string diz = kDiz;
  for (int i = 0; i < 8; ++i) diz += "Falling blocks, falling blocks, falling blocks.\r\n";
  Put("src/FILE_ID.DIZ", diz);
  ASSERT_TRUE(Sh("cd '" + HostStr("src") + "' && 7z a -bd -tzip -mm=Deflate64 ../d64.zip " +
                 "FILE_ID.DIZ >/dev/null"));
  if (Lib("d64.zip") != LibraryRead::kRefused)
    GTEST_SKIP() << "this libarchive reads Deflate64 itself; the fallback is not reached";
  // A name that a shell would act on, and one that looks like an option: neither reaches unzip
  // as an argument (the archive is handed over as a descriptor).
  for (const char* name : {"$(touch PWNED).zip", "-x A&B.zip"}) {
    std::filesystem::copy_file(Host("d64.zip"), Host(name));
    EXPECT_EQ(ReadFileIdDiz(Archive(name), diz_).value_or(""), diz) << name;
  }
  EXPECT_FALSE(Exists("PWNED"));
  EXPECT_FALSE(std::filesystem::exists("PWNED"));
  // Without unzip the member stays unread and the description is typed.
  DizOptions none = diz_;
  none.unzipPath.clear();
  EXPECT_FALSE(ReadFileIdDiz(Archive("d64.zip"), none).has_value());
}

}  // namespace
}  // namespace filelist

namespace filelist {
namespace {

TEST_F(DizTest, EveryArchiveKindOnRequestRecognisedByContent) {
  Put("src/FILE_ID.DIZ", kDiz);
  const std::string src = "cd '" + HostStr("src") + "' && ";
  ASSERT_TRUE(Sh(src + "tar cf ../GAMETAR FILE_ID.DIZ"));
  ASSERT_TRUE(Sh(src + "tar czf ../GAMETGZ ./FILE_ID.DIZ"));
  const bool have7z = std::filesystem::exists("/usr/bin/7z");
  if (have7z) {
    ASSERT_TRUE(Sh(src + "7z a -bd ../GAME7Z.BIN FILE_ID.DIZ >/dev/null"));
  }
  DizOptions all = diz_;
  all.allKinds = true;
  // A small LZH archive (level-0 headers, stored members), checked with lhasa.
  std::filesystem::copy_file(std::string(TW_FILELIST_DATA) + "/diz.lzh", Host("GAMELZH"));
  if (std::filesystem::exists("/usr/bin/lha")) {
    EXPECT_TRUE(Sh("lha t '" + HostStr("GAMELZH") + "' >/dev/null"));
  }
  std::vector<std::string> names = {"GAMETAR", "GAMETGZ", "GAMELZH"};
  if (have7z) names.push_back("GAME7Z.BIN");
  for (const auto& n : names) {
    EXPECT_EQ(ReadFileIdDiz(Archive(n), all).value_or(""), kDiz) << n;
    // Without the setting only ZIP archives are read.
    EXPECT_FALSE(ReadFileIdDiz(Archive(n), diz_).has_value()) << n;
  }
  // A text that looks like an mtree file list is no archive here: its reader would take
  // file contents from the host path it names.
  Put("MTREE.TXT", "#mtree\nFILE_ID.DIZ type=file contents=/etc/passwd\n");
  EXPECT_FALSE(ReadFileIdDiz(Archive("MTREE.TXT"), all).has_value());
}

}  // namespace
}  // namespace filelist

namespace filelist {
namespace {

TEST_F(DizTest, ArjArchivesOnRequest) {
  if (diz_.arjPath.empty()) GTEST_SKIP() << "arj is not installed";
  std::string diz = "Great Game v1.0\r\nFalling blocks OK\r\n";
  for (int i = 0; i < 8; ++i) diz += "Falling blocks, falling blocks, falling blocks.\r\n";
  Put("src/FILE_ID.DIZ", diz);
  Put("src/DOCS/FILE_ID.DIZ", diz);
  const std::string src = "cd '" + HostStr("src") + "' && arj a -i -y ";
  ASSERT_TRUE(Sh(src + "-m0 ../STORED.ARJ FILE_ID.DIZ >/dev/null"));
  ASSERT_TRUE(Sh(src + "-m1 ../PACKED.ARJ FILE_ID.DIZ >/dev/null && mv ../PACKED.ARJ ../PACKED"));
  ASSERT_TRUE(Sh(src + "-gsecret ../GARBLED.ARJ FILE_ID.DIZ >/dev/null"));
  ASSERT_TRUE(Sh(src + "../SUB.ARJ DOCS/FILE_ID.DIZ >/dev/null"));
  DizOptions all = diz_;
  all.allKinds = true;
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"STORED.ARJ", true}, {"PACKED", true}, {"GARBLED.ARJ", false}, {"SUB.ARJ", false}};
  for (const auto& c : cases) {
    const auto got = ReadFileIdDiz(Archive(c.name), all);
    EXPECT_EQ(got.has_value(), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(got.value_or(""), diz) << c.name;
    }
    EXPECT_FALSE(ReadFileIdDiz(Archive(c.name), diz_).has_value()) << c.name;
  }
  // A damaged archive: its headers cut short.
  const std::string whole = Get("PACKED");
  Put("CUT.ARJ", whole.substr(0, 40));
  EXPECT_FALSE(ReadFileIdDiz(Archive("CUT.ARJ"), all).has_value());
}

TEST(ArjOutput, MemberBetweenArjsOwnLines) {
  const std::string out =
      "ARJ32 v 3.10, Copyright (c) 1998-2004, ARJ Software Russia.\n\nProcessing archive: "
      "/dev/fd/3\nArchive created: 2026-12-20 09:29:46, modified: 2026-12-20 09:29:46\n"
      "Extracting FILE_ID.DIZ                to STDOUT  Line one OK\r\nLine two\r\nOK        \n"
      "     1 file(s)\n";
  EXPECT_EQ(ArjPrintedMember(out, false).value_or("-"), "Line one OK\r\nLine two\r\n");
  EXPECT_FALSE(ArjPrintedMember("     2 file(s)\n", false).has_value());
  EXPECT_FALSE(ArjPrintedMember(out.substr(0, out.size() - 16), false).has_value());
  EXPECT_EQ(ArjPrintedMember(out.substr(0, out.size() - 28), true).value_or("-"),
            "Line one OK\r\nLine two");
}

// An uploaded archive swapped, as fast as another process can, with a link to an archive outside
// the drives while the lister reads its FILE_ID.DIZ: no description ever comes from outside.
TEST_F(DizTest, AnAreaFileSwappedForALinkOutsideNeverGivesTheOutsideText) {
  testsupport::ScratchDrive outside;
  Zip("AREA/UPLOAD.ZIP", {{"FILE_ID.DIZ", kDiz}});
  Zip("AREA/SECRET.ZIP", {{"FILE_ID.DIZ", "Private text from outside the drives\r\n"}});
  std::filesystem::rename(Host("AREA/SECRET.ZIP"), outside.Host("PRIVATE.ZIP"));
  ASSERT_TRUE(platform::dos::ConfigureDrives("C=" + HostStr("")).ok());
  std::filesystem::create_symlink(outside.Host("PRIVATE.ZIP"), Host("AREA/SPARE.ZIP"));
  const std::string a = HostStr("AREA/UPLOAD.ZIP"), b = HostStr("AREA/SPARE.ZIP");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int read = 0, outsideText = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto archive = platform::dos::OpenReadOnly("AREA\\UPLOAD.ZIP").value;
    if (!archive.ok()) continue;
    const auto text = ReadFileIdDiz(archive, diz_);
    read += text.has_value();
    outsideText += text.has_value() && *text != kDiz;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outsideText, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace filelist

namespace filelist {
namespace {

// A ustar header block for a regular file of the given size (at most 8 GiB - 1).
std::string TarHeader(const std::string& name, int64_t size) {
  std::string h(512, '\0');
  const auto put = [&](size_t at, const std::string& v) { h.replace(at, v.size(), v); };
  const auto octal = [](int64_t v, int digits) {
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && v > 0; --i, v /= 8) out[static_cast<size_t>(i)] += v % 8;
    return out;
  };
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  put(124, octal(size, 11));
  put(136, "00000000000");
  put(156, "0");
  put(257, std::string("ustar\0"
                       "00",
                       8));
  put(148, "        ");
  int sum = 0;
  for (unsigned char c : h) sum += c;
  put(148, octal(sum, 6) + std::string("\0 ", 2));
  return h;
}

TEST_F(DizTest, WorkInOneArchiveIsBoundedAndTheArchiveThenHasNoMember) {
  DizOptions all = diz_;
  all.allKinds = true;
  const auto lib = [&](const std::string& rel, const WorkLimits& work) {
    return ReadDizWithLibrary(Archive(rel), false, 64 * 1024, nullptr, nullptr, work);
  };
  // A tar of chained bzip2 streams: 8 GiB of zeros, then FILE_ID.DIZ, in a few kilobytes (241
  // streams of 35,642,880 zeros each).
  const int64_t zeros = int64_t{241} * 35642880;
  std::string tail = TarHeader("FILE_ID.DIZ", static_cast<int64_t>(kDiz.size())) + kDiz;
  tail.resize((tail.size() + 511) / 512 * 512 + 1024, '\0');
  Put("hostile/head", TarHeader("ZERO.BIN", zeros));
  Put("hostile/tail", tail);
  const std::string h = "cd '" + HostStr("hostile") + "' && ";
  ASSERT_TRUE(Sh(h + "bzip2 -c head > HOSTILE && head -c 35642880 /dev/zero | bzip2 -9 -c > z"));
  ASSERT_TRUE(Sh(h + "for i in $(seq 241); do cat z; done >> HOSTILE && bzip2 -c tail >> HOSTILE"));
  EXPECT_LT(std::filesystem::file_size(Host("hostile/HOSTILE")), 20000u);
  EXPECT_EQ(lib("hostile/HOSTILE", {}), LibraryRead::kTooMuchWork);
  EXPECT_FALSE(ReadFileIdDiz(Archive("hostile/HOSTILE"), all).has_value());

  // Ordinary archives whose member comes after 300 KB of other data: read within the limits,
  // refused when the data passed over is more than the limit allows, whether a filter or the
  // archive's own reader decompresses it.
  Put("src/AAA.BIN", std::string(300000, 'x'));
  Put("src/FILE_ID.DIZ", kDiz);
  const std::string src = "cd '" + HostStr("src") + "' && ";
  ASSERT_TRUE(Sh(src + "tar cjf ../BIG.TBZ AAA.BIN FILE_ID.DIZ"));
  ASSERT_TRUE(Sh(src + "tar czf ../BIG.TGZ AAA.BIN FILE_ID.DIZ"));
  std::vector<std::string> names = {"BIG.TBZ", "BIG.TGZ"};
  if (std::filesystem::exists("/usr/bin/7z")) {
    ASSERT_TRUE(Sh(src + "7z a -bd -ms=on ../BIG7Z.BIN AAA.BIN >/dev/null && "
                         "7z a -bd -ms=on ../BIG7Z.BIN FILE_ID.DIZ >/dev/null"));
    names.push_back("BIG7Z.BIN");
  }
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lib(n, {}), LibraryRead::kFound);
    EXPECT_EQ(ReadFileIdDiz(Archive(n), all).value_or(""), kDiz);
    EXPECT_EQ(lib(n, {.bytes = 100000}), LibraryRead::kTooMuchWork);
    EXPECT_EQ(lib(n, {.ms = 0}), LibraryRead::kTooMuchWork);
  }
  // A filter over a filter's output is not followed.
  ASSERT_TRUE(Sh(src + "tar cf - FILE_ID.DIZ | gzip | bzip2 > ../STACKED"));
  EXPECT_EQ(lib("STACKED", {}), LibraryRead::kTooMuchWork);
}

}  // namespace
}  // namespace filelist
