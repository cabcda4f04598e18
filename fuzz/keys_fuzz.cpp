// What a terminal or a script on stdin sends, whatever its bytes: the key decoder hands over only
// whole DOS keys (an extended key is 0 and a scan code), and the same bytes give the same keys
// however the reads split them.
#include <deque>
#include <string_view>

#include "fuzz/fuzzscratch.h"
#include "platform/console/keys.h"

namespace {

using platform::KeyDecoder;

std::deque<uint8_t> Decode(const KeyDecoder::Options& opt, std::string_view bytes, size_t split) {
  KeyDecoder d(opt);
  std::deque<uint8_t> out;
  d.Feed(bytes.substr(0, split), out);
  d.Feed(bytes.substr(split), out);
  d.Expire(out);
  FUZZ_CHECK(d.PendingWaitMs() == -1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return -1;
  // The first byte picks the decoder's options and where the bytes are split.
  const uint8_t pick = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder::Options opt;
  opt.charset = (pick & 1) ? KeyDecoder::Charset::kLatin1 : KeyDecoder::Charset::kUtf8;
  opt.escapeSequences = (pick & 2) == 0;
  opt.rawExtended = (pick & 4) != 0;
  const size_t split = bytes.empty() ? 0 : (pick >> 3) % (bytes.size() + 1);

  const std::deque<uint8_t> whole = Decode(opt, bytes, bytes.size());
  // Without escape sequences nothing waits on time, so a split never changes the keys; with
  // them a split inside a sequence is taken whole too, since Expire only runs at the end.
  FUZZ_CHECK(Decode(opt, bytes, split) == whole);
  // Every 0 is followed by its scan code (a script's raw 0 may be the last byte it sent: its
  // scan code never came).
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == 0) {
      FUZZ_CHECK(i + 1 < whole.size() || (opt.rawExtended && bytes.back() == '\0'));
      ++i;
    }
  }
  return 0;
}
