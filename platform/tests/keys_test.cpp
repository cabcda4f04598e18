/*
 * Checks a KeyDecoder that turns terminal input into DOS keys: an ordinary key is one byte, an
 * extended key a 0 followed by a scan code. Feed takes bytes in and appends finished keys to the
 * caller's queue; bytes that may belong to a longer sequence stay inside the decoder until more
 * arrive or Expire gives them up. The table tests run through Decode, which does both steps, while
 * the tests of timing and split reads call Feed and Expire themselves. PendingWaitMs tells how
 * long to wait before Expire is due, with -1 when nothing is held.
 */
#include "platform/console/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The decoder belongs to the caller, so its definitions and any held bytes carry over from one
// call to the next. With expire false, an unfinished sequence stays held and is missing from the
// result.
std::string Decode(KeyDecoder& d, std::string_view bytes, bool expire = true) {
  std::deque<uint8_t> out;
  d.Feed(bytes, out);
  if (expire) d.Expire(out);
  return std::string(out.begin(), out.end());
}

// Built from a character list because a plain literal would end at the leading 0: Ext(72) is the
// two bytes 00 48.
std::string Ext(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

struct Case {
  const char* name;
  std::string bytes;
  std::string dos;
};

// Modifiers select another block of scan codes: F1 is 59, Shift-F1 84 and Ctrl-F1 94, so Shift
// adds 25 and Ctrl 35 for F1 to F10. Unknown but complete CSI sequences vanish, while ESC before a
// key that has no Alt code comes out as two keys.
TEST(KeyDecoder, TerminalSequencesBecomeDosKeys) {
  // The Alt-1 literal is split after \x1b because a hex escape takes in all hex digits that follow
  // it; \x1b1 would be read as one number.
  const Case cases[] = {
      {"xterm up", "\x1b[A", Ext(72)},
      {"application down", "\x1bOB", Ext(80)},
      {"right, left", "\x1b[C\x1b[D", Ext(77) + Ext(75)},
      {"home/end CSI", "\x1b[H\x1b[F", Ext(71) + Ext(79)},
      {"home/end VT220", "\x1b[1~\x1b[4~", Ext(71) + Ext(79)},
      {"home/end rxvt", "\x1b[7~\x1b[8~", Ext(71) + Ext(79)},
      {"ins del", "\x1b[2~\x1b[3~", Ext(82) + Ext(83)},
      {"pgup pgdn", "\x1b[5~\x1b[6~", Ext(73) + Ext(81)},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
      {"F5 F6 F10", "\x1b[15~\x1b[17~\x1b[21~", Ext(63) + Ext(64) + Ext(68)},
      {"linux F1 F5", "\x1b[[A\x1b[[E", Ext(59) + Ext(63)},
      {"xterm Shift-F1", "\x1b[1;2P", Ext(84)},
      {"xterm Shift-F4", "\x1b[1;2S", Ext(87)},
      {"xterm Shift-F5", "\x1b[15;2~", Ext(88)},
      {"xterm Shift-F10", "\x1b[21;2~", Ext(93)},
      {"old xterm Shift-F1", "\x1bO2P", Ext(84)},
      {"VT220 F13 as Shift-F3", "\x1b[25~", Ext(86)},
      {"VT220 F20 as Shift-F10", "\x1b[34~", Ext(93)},
      {"Ctrl-F1, Alt-F2", "\x1b[1;5P\x1b[1;3Q", Ext(94) + Ext(105)},
      {"Ctrl-left Ctrl-right", "\x1b[1;5D\x1b[1;5C", Ext(115) + Ext(116)},
      {"Shift-up is up", "\x1b[1;2A", Ext(72)},
      {"rxvt Shift-Ins, Ctrl-Del", "\x1b[2$\x1b[3^", Ext(82) + Ext(147)},
      {"F11 F12", "\x1b[23~\x1b[24~", Ext(133) + Ext(134)},
      {"keypad enter and digit", "\x1bOM\x1bOq", "\r1"},
      {"unknown CSI swallowed", "a\x1b[99~b\x1b[?1;2cc\x1b[Id", "abcd"},
      {"Alt-X, Alt-1, Alt-=",
       "\x1bx\x1b"
       "1\x1b=",
       Ext(45) + Ext(120) + Ext(131)},
      {"ESC and a key with no Alt code", "\x1b!\x1b\r", "\x1b!\x1b\r"},
      {"Shift-Tab", "\x1b[Z", Ext(15)},
      {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
      {"a control key breaks off a sequence", "\x1b[1\x03", std::string("\x1b[1\x03")},
  };
  for (const Case& c : cases) {
    // A new decoder for each row keeps held bytes of one case out of the next.
    KeyDecoder d;
    EXPECT_EQ(Decode(d, c.bytes), c.dos) << c.name;
  }
}

TEST(KeyDecoder, OrdinaryBytes) {
  // A 0 byte in the input needs an explicit length, as in the Ctrl-@ row, or the string would be
  // empty. That key becomes 00 03, since a bare 0 would read as the start of an extended key.
  const Case cases[] = {
      {"letters", "Ab1 ", "Ab1 "},
      {"enter CR, LF, CR LF once", "a\rb\nc\r\nd", "a\rb\rc\rd"},
      {"two CRs are two enters", "\r\r", "\r\r"},
      {"backspace DEL and ^H", "\x7f\b", "\b\b"},
      {"Ctrl-C and tab stay", "\x03\t", "\x03\t"},
      {"Ctrl-@ is extended 3", std::string("\0", 1), Ext(3)},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x95\x94\xc2\xa3", "\x82\xC9\x9C"},
      {"UTF-8 without a code page 437 form", "\xe2\x82\xac", "?"},
      {"bytes that are not UTF-8 stand as they are", "\x82\xc3x", "\x82\xc3x"},
      {"overlong UTF-8 is not decoded", "\xc0\xaf", "\xc0\xaf"},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(Decode(d, c.bytes), c.dos) << c.name;
  }
}

TEST(KeyDecoder, ScriptModeTakesBytesAsTheyAre) {
  KeyDecoder d(KeyDecoder::Options{KeyDecoder::Charset::kUtf8, false, true});
  // ESC is Escape at once; 0 and the next byte are an extended key, even a byte that would
  // otherwise start UTF-8 or be Enter.
  std::deque<uint8_t> out;
  d.Feed(std::string_view("\x1b[A", 3), out);
  // Nothing is held back after ESC [ A, which in the other mode would have been one Up key.
  EXPECT_EQ(d.PendingWaitMs(), -1);
  d.Feed(std::string("\0\x48\0\xc3\0\x0d"
                     "y\n",
                     8),
         out);
  // 3 bytes from the first Feed and 8 from the second make 11. The 0D after a 0 stays as a scan
  // code, but the final LF, standing alone, still becomes CR.
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("\x1b[A\0\x48\0\xc3\0\x0dy\r", 11));
}

TEST(KeyDecoder, Latin1Terminal) {
  KeyDecoder d(KeyDecoder::Options{KeyDecoder::Charset::kLatin1, true, false});
  EXPECT_EQ(Decode(d, "\xe9\xa3"), "\x82\x9C");
}

// No clock is involved: the test calls Expire itself at the point where a caller's wait would have
// run out.
TEST(KeyDecoder, LoneEscapeWaitsBrieflyAndSequencesLonger) {
  KeyDecoder d;
  std::deque<uint8_t> out;
  d.Feed(27, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.PendingWaitMs(), KeyDecoder::kLoneEscapeMs);
  EXPECT_LE(KeyDecoder::kLoneEscapeMs, 50);
  // The bracket makes a sequence likely, so the decoder now asks for the longer wait.
  d.Feed('[', out);
  EXPECT_EQ(d.PendingWaitMs(), KeyDecoder::kSequenceMs);
  d.Feed('1', out);
  d.Feed(';', out);
  EXPECT_TRUE(out.empty());
  d.Feed('2', out);
  d.Feed('P', out);  // the rest of the sequence came in a later read: still one key
  EXPECT_EQ(std::string(out.begin(), out.end()), Ext(84));
  EXPECT_EQ(d.PendingWaitMs(), -1);
  // Feed and Expire append, so the queue is emptied before each new check.
  out.clear();
  d.Feed(27, out);
  d.Expire(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "\x1b");
  out.clear();
  d.Feed(std::string_view("\x1bO"), out);  // Alt-O, once the wait for more runs out
  EXPECT_TRUE(out.empty());
  d.Expire(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), Ext(24));
  out.clear();
  d.Feed(std::string_view("\x1b[1;"), out);  // a sequence broken off: nothing is lost
  d.Expire(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "\x1b[1;");
}

TEST(KeyDecoder, PastedKeysKeepTheirOrder) {
  KeyDecoder d;
  std::string in, want;
  for (int i = 0; i < 200; ++i) {
    in += static_cast<char>('a' + i % 26);
    want += static_cast<char>('a' + i % 26);
    // For i = 0 the input is a, ESC [ B, CR LF and the wanted result a, 00 50, CR. The cuts at 2
    // and 3 then fall inside the arrow sequence, and the cut at 5 between CR and LF, which must
    // still give one Enter.
    if (i % 7 == 0) {
      in += "\x1b[B";
      want += Ext(80);
    }
    if (i % 11 == 0) {
      in += "\r\n";
      want += '\r';
    }
  }
  // Split at every possible place: the result never depends on where a read ended.
  for (size_t cut = 0; cut < 40; ++cut) {
    KeyDecoder e;
    std::deque<uint8_t> out;
    // No Expire between the two parts: it would release a half-read sequence as separate keys.
    e.Feed(std::string_view(in).substr(0, cut), out);
    e.Feed(std::string_view(in).substr(cut), out);
    e.Expire(out);
    ASSERT_EQ(std::string(out.begin(), out.end()), want) << "cut at " << cut;
  }
  EXPECT_EQ(Decode(d, in), want);
}

// Define overrides a built-in meaning, here F11, which is otherwise Ext(133). It takes effect for
// this decoder object, so the same d serves the whole test.
TEST(KeyDecoder, TerminalDefinitionsWinAndGarbageIsDropped) {
  KeyDecoder d;
  d.Define("\x1b[23~", Ext(84));  // a terminal whose F11 is its Shift-F1
  d.Define("\x1b[[Z", Ext(60));   // a sequence of the terminal's own
  d.Define("xyz", Ext(1));        // not a sequence: ignored
  EXPECT_EQ(Decode(d, "\x1b[23~\x1b[[Zxyz"), Ext(84) + Ext(60) + "xyz");
  // An endless parameter string neither grows without limit nor swallows what follows it.
  std::string junk = "\x1b[" + std::string(100, '1') + "q";
  const std::string got = Decode(d, junk);
  // The input is 103 bytes long, so a result under 100 shows that part of the parameters was
  // thrown away.
  EXPECT_LT(got.size(), 100u);
  EXPECT_EQ(got.back(), 'q');
  // The same decoder must work normally again after the junk, with no state left over from it.
  EXPECT_EQ(Decode(d, "\x1b[B"), Ext(80));
}

}  // namespace
}  // namespace platform
