// --help (-h, /?) and --version: found anywhere, first one wins, nothing else is taken for them.
#include "platform/about.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

// The version line starts with this name, and the help answer starts with this usage text.
constexpr ProgramAbout kAbout{"twtest", "Usage: twtest [SWITCH...]\n"};

struct Answer {
  std::optional<int> code;
  std::string text;
};

// Without a path the output goes to a temporary file and is read back into text; with one, only
// the code is of use and text stays empty.
Answer Ask(const std::vector<std::string>& args, const char* path = nullptr) {
  std::FILE* out = path ? std::fopen(path, "w") : std::tmpfile();
  EXPECT_NE(out, nullptr);
  Answer a;
  a.code = AnswerAbout(kAbout, args, out);
  if (!path) {
    std::rewind(out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) a.text.append(buf, n);
  }
  std::fclose(out);
  return a;
}

TEST(About, HelpOrVersionAnywhereFirstWins) {
  const std::string help = "Usage: twtest [SWITCH...]\n";
  const std::string version = "twtest (TARNWICK sysop tools) " TW_VERSION "\n";
  // The last row packs near misses into one command line, wrong case, one dash, a suffix, a
  // cut-off word, so taking any of them for a switch fails it.
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // empty: not answered
  } cases[] = {
      {{"--help"}, help},
      {{"--version"}, version},
      {{"/C+", "/B2400", "--help"}, help},
      {{"/L", "--version", "--help"}, version},
      {{"--help", "--version"}, help},
      {{"-h"}, help},
      {{"/?"}, help},
      {{"/C+", "/?", "--version"}, help},
      {{"-h", "--version"}, help},
      {{}, ""},
      {{"/C+", "LOCAL"}, ""},
      {{"--HELP", "-help", "--help=x", "-H", "/H", "/??", "?", "-V", "--versio"}, ""},
  };
  for (const Case& c : cases) {
    const Answer a = Ask(c.args);
    if (c.expected.empty()) {
      EXPECT_FALSE(a.code.has_value()) << a.text;
      EXPECT_EQ(a.text, "");
      continue;
    }
    ASSERT_TRUE(a.code.has_value());
    EXPECT_EQ(*a.code, 0);
    // The usage text is the program's own, followed by what every program shares.
    EXPECT_EQ(a.text.substr(0, c.expected.size()), c.expected);
    // A version answer must be exactly its one line, while help goes on after the usage text.
    if (c.expected == version)
      EXPECT_EQ(a.text, version);
    else
      EXPECT_NE(a.text.find("TWDRIVES"), std::string::npos);
  }
}

TEST(About, OutputThatCannotBeWrittenIsAFailure) {
  // On Linux this device opens normally but fails each write with a full-disk error. Stdio would
  // hold so short a line in its buffer, so code 1 needs a flush before AnswerAbout returns.
  const Answer a = Ask({"--version"}, "/dev/full");
  ASSERT_TRUE(a.code.has_value());
  EXPECT_EQ(*a.code, 1);
}

}  // namespace
}  // namespace platform
