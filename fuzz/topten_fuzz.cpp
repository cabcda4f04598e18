// "TWGUESS.TOP" as any node (or a damaged disk) may have left it: the list reads as ten clean
// entries, writing it back reads back the same, and a save leaves ten sorted lines of the format.
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzzscratch.h"
#include "guess/topten.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return -1;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const guess::TopTable t = guess::ParseTopFile(bytes);
  for (const guess::TopEntry& e : t) {
    FUZZ_CHECK(e.text.size() <= guess::kEntryWidth);
    for (char c : e.text) FUZZ_CHECK(static_cast<uint8_t>(c) >= 32 && c != 127);
    FUZZ_CHECK(e.score == guess::ScoreOf(e.text));
  }
  const guess::TopTable again = guess::ParseTopFile(guess::FormatTopFile(t));
  for (int i = 0; i < guess::kTopEntries; ++i) FUZZ_CHECK(again[i].text == t[i].text);

  twfuzz::PutFile(guess::kTopFileName, data, size);
  const guess::SaveResult r = guess::SaveEntry(guess::kTopFileName, guess::MakeEntry(1, "FUZZ"));
  FUZZ_CHECK(r == guess::SaveResult::kSaved || r == guess::SaveResult::kNotQualified);
  std::ifstream in(twfuzz::HostPath(guess::kTopFileName), std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), {});
  if (r == guess::SaveResult::kSaved) {
    // Ten lines of the format, best first, the new entry among them.
    size_t lines = 0, pos = 0;
    int last = -1;
    bool mine = false;
    while (pos < after.size()) {
      const size_t end = after.find("\r\n", pos);
      FUZZ_CHECK(end != std::string::npos);
      const std::string line = after.substr(pos, end - pos);
      FUZZ_CHECK(line.size() <= guess::kEntryWidth);
      const int score = guess::ScoreOf(line);
      FUZZ_CHECK(score >= last);
      last = score;
      mine = mine || line == guess::MakeEntry(1, "FUZZ").text;
      ++lines;
      pos = end + 2;
    }
    FUZZ_CHECK(lines == guess::kTopEntries);
    FUZZ_CHECK(mine);
  } else {
    FUZZ_CHECK(after == bytes);  // a list the game does not enter is left as it was
  }
  return 0;
}
