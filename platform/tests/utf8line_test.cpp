// A caller's line in UTF-8: the door's code page 437 goes out as UTF-8, the caller's UTF-8 comes
// in as code page 437, and nothing the caller sends becomes a byte the door did not expect.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/serial/linedevice.h"

namespace platform::serial {
namespace {

// A far end whose client may agree to UTF-8 later, as a telnet client's CHARSET does.
class Peer final : public MemoryPeer {
 public:
  bool CallerChoseUtf8() const override { return chose; }
  bool chose = false;
};

void Written(LineDevice& line, const std::string& door) {
  const auto* p = reinterpret_cast<const uint8_t*>(door.data());
  EXPECT_EQ(line.WriteSome(p, static_cast<int>(door.size())), static_cast<int>(door.size()));
}

std::string ReadAll(LineDevice& line) {
  std::string got;
  uint8_t buf[3];  // small reads: what is decoded but not taken waits for the next one
  for (int r; (r = line.Read(buf, sizeof buf)) > 0;) got.append(reinterpret_cast<char*>(buf), r);
  return got;
}

TEST(Utf8LineTest, TheDoorsGlyphsGoOutAsUtf8AndControlsPassUnchanged) {
  const struct {
    std::string door, wire;
  } cases[] = {
      {"\xC9\xCD\xBB\xBA\xC8\xBC", "\u2554\u2550\u2557\u2551\u255A\u255D"},
      {"\xB0\xB2\xDB\xFE", "\u2591\u2593\u2588\u25A0"},
      {"\x82t\xE9 \x9C", "\u00E9t\u0398 \u00A3"},
      {"\x1b[1;33mA\r\n\b\a", "\x1b[1;33mA\r\n\b\a"},
  };
  for (const auto& c : cases) {
    auto peer = std::make_shared<Peer>();
    auto line = MakeUtf8Line(peer, true);
    Written(*line, c.door);
    EXPECT_EQ(peer->TakeSent(), c.wire) << c.door;
  }
}

TEST(Utf8LineTest, TheCallersUtf8ComesInAsCodePage437OrAQuestionMark) {
  const struct {
    const char* what;
    std::string caller, door;
  } cases[] = {
      {"ASCII", "Jane 42\r", "Jane 42\r"},
      {"accented letters and frames", "Ren\u00E9 \u2554\u2550", "Ren\x82 \xC9\xCD"},
      {"a character the code page lacks", "\u20AC1", "?1"},
      {"the glyph of a control byte", "\u263A\u2190", "??"},
      {"a byte that starts nothing",
       "\xFF"
       "a\x80",
       "?a?"},
      {"an overlong form", "\xC0\x8D", "?"},
      {"a sequence cut short",
       "\xE2\x95"
       "A",
       "?A"},
  };
  for (const auto& c : cases) {
    auto peer = std::make_shared<Peer>();
    auto line = MakeUtf8Line(peer, true);
    // Sent one byte at a time: a sequence across reads decodes the same.
    std::string got;
    for (char b : c.caller) {
      peer->Send(std::string(1, b));
      got += ReadAll(*line);
    }
    EXPECT_EQ(got, c.door) << c.what;
  }
}

TEST(Utf8LineTest, OffItPassesEveryByteUntilTheCallerChoosesUtf8) {
  auto peer = std::make_shared<Peer>();
  auto line = MakeUtf8Line(peer, false);
  Written(*line, "\xC9");
  peer->Send("\xC3\xA9");
  EXPECT_EQ(peer->TakeSent(), "\xC9");
  EXPECT_EQ(ReadAll(*line), "\xC3\xA9");
  peer->chose = true;
  Written(*line, "\xC9");
  peer->Send("\xC3\xA9");
  EXPECT_EQ(peer->TakeSent(), "\u2554");
  EXPECT_EQ(ReadAll(*line), "\x82");
}

}  // namespace
}  // namespace platform::serial
