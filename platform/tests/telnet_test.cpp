// The telnet codec: what a caller's client sends becomes the door's data and our answers.
#include "platform/serial/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform::serial {
namespace {

using namespace telnet;

// Takes the bytes as a list and appends them one at a time, so a 0 byte is kept. A string built
// from a C literal would stop at the first 0, and many inputs here contain one.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// One row of the decode table: `in` goes through a fresh codec, and `data` and `reply` must then
// match exactly. `what` only labels a failure.
struct DecodeCase {
  const char* what;
  std::string in;
  std::string data;
  std::string reply;
};

// No row calls Greeting(), so each request meets a codec that has offered nothing yet. That is why
// DO SGA is answered with WILL here, while after a greeting the same kind of DO is only an
// agreement and gets no answer.
TEST(TelnetCodecTest, DecodesDataCommandsAndNegotiation) {
  const DecodeCase cases[] = {
      {"plain text", "hello", "hello", ""},
      {"doubled IAC is one 0xFF", B({'a', kIac, kIac, 'b'}), B({'a', 0xFF, 'b'}), ""},
      {"Enter as CR NUL", B({'1', 13, 0, '2'}), B({'1', 13, '2'}), ""},
      {"Enter as CR LF", B({13, 10}), B({13}), ""},
      {"lone CR", B({13, 'x'}), B({13, 'x'}), ""},
      {"two Enters", B({13, 0, 13, 10}), B({13, 13}), ""},
      {"LF without CR stays", B({10}), B({10}), ""},
      {"NOP and GA vanish", B({'a', kIac, kNop, kIac, kGa, 'b'}), "ab", ""},
      {"unknown DO refused", B({kIac, kDo, 5}), "", B({kIac, kWont, 5})},
      {"unknown WILL refused", B({kIac, kWill, 34}), "", B({kIac, kDont, 34})},
      {"DO for our offer before the greeting agrees", B({kIac, kDo, kSga}), "",
       B({kIac, kWill, kSga})},
      {"WILL NAWS accepted", B({kIac, kWill, kNaws}), "", B({kIac, kDo, kNaws})},
      {"WILL TTYPE accepted and asked for", B({kIac, kWill, kTtype}), "",
       B({kIac, kDo, kTtype, kIac, kSb, kTtype, 1, kIac, kSe})},
      {"WONT for what was never on needs no answer", B({kIac, kWont, kEcho}), "", ""},
      {"subnegotiation is not data", B({'a', kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe, 'b'}), "ab",
       ""},
      {"stray SE ignored", B({kIac, kSe, 'z'}), "z", ""},
      {"subnegotiation cut by a command", B({kIac, kSb, kNaws, 1, kIac, kDo, 9, 'q'}), "q",
       B({kIac, kWont, 9})},
  };
  // Option state lives in the codec, so sharing one between rows would let an earlier negotiation
  // silence a later answer.
  for (const DecodeCase& c : cases) {
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), data, reply);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST(TelnetCodecTest, SequencesSplitAcrossReadsDecodeTheSame) {
  // Holds each kind of multi-byte sequence: a doubled IAC, CR NUL, a subnegotiation, a refused
  // option and a final CR LF.
  const std::string in = B({'a', kIac, kIac, 13,  0,    kIac, kSb, kNaws, 0,  132,
                            0,   50,   kIac, kSe, kIac, kDo,  7,   'z',   13, 10});
  // The expected result comes from decoding the same bytes in one call, so this test checks only
  // that the cut makes no difference.
  TelnetCodec whole;
  std::string wantData, wantReply;
  whole.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), wantData, wantReply);
  // Runs from 1 to size - 1, so both pieces hold at least one byte. A cut at 2 falls between the
  // two IACs, and one at 9 between the two bytes of the width.
  for (size_t cut = 1; cut < in.size(); ++cut) {
    TelnetCodec codec;
    std::string data, reply;
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    codec.Decode(p, cut, data, reply);
    // Both calls add to the same strings, so the test also relies on Decode appending to its
    // outputs instead of replacing them.
    codec.Decode(p + cut, in.size() - cut, data, reply);
    EXPECT_EQ(data, wantData) << "cut at " << cut;
    EXPECT_EQ(reply, wantReply) << "cut at " << cut;
    // The window size arrives as two bytes per number, high byte first: 0, 132 gives 0 * 256 + 132
    // = 132.
    EXPECT_EQ(codec.Width(), 132) << "cut at " << cut;
    EXPECT_EQ(codec.Height(), 50) << "cut at " << cut;
  }
}

TEST(TelnetCodecTest, GreetingIsAnsweredOnceAndRefusalsAreNotArguedWith) {
  TelnetCodec codec;
  EXPECT_EQ(codec.Greeting(),
            B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary, kIac, kDo, kBinary}));
  // The client agrees to everything: nothing more to say, and binary is on our side.
  const std::string agree =
      B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kDo, kBinary, kIac, kWill, kBinary});
  // The next two Decode calls share these strings. The reply is still empty after the first, so
  // the later comparison sees only what the second call answered.
  std::string data, reply;
  codec.Decode(reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), data, reply);
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(codec.SendsBinary());
  // Asking again changes nothing; switching binary off is acknowledged once.
  const std::string more = B({kIac, kDo, kEcho, kIac, kDont, kBinary, kIac, kDont, kBinary});
  // The repeated DO ECHO matches the current state and gets nothing. The first DONT BINARY turns
  // binary off and gets WONT; the second finds it already off.
  codec.Decode(reinterpret_cast<const uint8_t*>(more.data()), more.size(), data, reply);
  EXPECT_EQ(reply, B({kIac, kWont, kBinary}));
  EXPECT_FALSE(codec.SendsBinary());
  EXPECT_EQ(data, "");

  // A client that refuses our offers gets no answer to its refusal.
  TelnetCodec other;
  // Called for its effect on the codec, not its result: it puts the offers on record, so the DONTs
  // below are refusals of them.
  other.Greeting();
  const std::string refuse = B({kIac, kDont, kEcho, kIac, kWont, kBinary, kIac, kDont, kBinary});
  // A separate string, because `reply` still holds the WONT BINARY from the first codec.
  std::string r2;
  other.Decode(reinterpret_cast<const uint8_t*>(refuse.data()), refuse.size(), data, r2);
  EXPECT_EQ(r2, "");
}

// Passes each string as its own Encode call, then releases a CR held at the end of the last one.
// The codec is the caller's, so its binary state carries over from one use to the next.
std::string Encoded(TelnetCodec& codec, std::initializer_list<std::string> writes) {
  std::string out;
  for (const std::string& w : writes)
    codec.Encode(reinterpret_cast<const uint8_t*>(w.data()), w.size(), out);
  codec.ReleaseCr(out);
  return out;
}

TEST(TelnetCodecTest, EncodeDoublesIacAndPadsCrOutsideBinary) {
  TelnetCodec codec;
  // The IAC is doubled, and the CR is held because the byte after it is not known yet. ReleaseCr
  // then sends it as CR NUL.
  EXPECT_EQ(Encoded(codec, {B({'a', kIac, 13})}), B({'a', kIac, kIac, 13, 0}));
  EXPECT_EQ(Encoded(codec, {B({13, 10})}), B({13, 10}));  // CR LF stays CR LF
  codec.Greeting();
  std::string data, reply;
  const std::string yes = B({kIac, kDo, kBinary});
  codec.Decode(reinterpret_cast<const uint8_t*>(yes.data()), yes.size(), data, reply);
  // With binary agreed the CR goes out without a NUL, but IAC must still be doubled, or the client
  // would read it as the start of a command.
  EXPECT_EQ(Encoded(codec, {B({13, kIac})}), B({13, kIac, kIac}));
}

TEST(TelnetCodecTest, OnlyACrNotFollowedByLfGainsANulHoweverTheWritesAreCut) {
  // Of the six CRs, three are followed by LF and stay as they are. The ones before 'c', before
  // another CR and at the very end each gain a NUL, so 12 bytes become 15.
  const std::string text = B({'a', 13, 10, 'b', 13, 'c', 13, 10, 13, 13, 10, 13});
  const std::string want = B({'a', 13, 10, 'b', 13, 0, 'c', 13, 10, 13, 0, 13, 10, 13, 0});
  // Includes 0 and the full size, where one of the writes is empty. A cut at 2 parts a CR from its
  // LF: the CR must wait for the second write, or it would wrongly gain a NUL.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    TelnetCodec codec;
    EXPECT_EQ(Encoded(codec, {text.substr(0, cut), text.substr(cut)}), want) << "cut at " << cut;
  }
  // One byte a write, as the UART hands them over.
  TelnetCodec codec;
  std::string out;
  for (char c : text) {
    codec.Encode(reinterpret_cast<const uint8_t*>(&c), 1, out);
    // A CR is held right after it is written, and any next byte settles it. In CR CR the second
    // sends the first out with its NUL and is then held itself.
    EXPECT_EQ(codec.HoldsCr(), c == 13);
  }
  // The text ends in a CR, so without this the final 13, 0 would be absent.
  codec.ReleaseCr(out);
  EXPECT_EQ(out, want);
}

TEST(TelnetCodecTest, CharsetOfferIsAnsweredWithUtf8) {
  struct Case {
    const char* what;
    std::string in;
    std::string reply;
    bool utf8;
  };
  // The first character of a charset list is its separator: ';' in our request, a space in one of
  // the client lists below.
  const std::string ask = B({kIac, kSb, kCharset, kCharsetRequest}) + ";UTF-8" + B({kIac, kSe});
  const Case cases[] = {
      {"a client offering CHARSET is asked for UTF-8", B({kIac, kWill, kCharset}),
       B({kIac, kDo, kCharset}) + ask, false},
      {"and switches when it accepts",
       B({kIac, kWill, kCharset, kIac, kSb, kCharset, kCharsetAccepted}) + "utf-8" + B({kIac, kSe}),
       B({kIac, kDo, kCharset}) + ask, true},
      {"a refusal keeps code page 437",
       B({kIac, kWill, kCharset, kIac, kSb, kCharset, kCharsetRejected, kIac, kSe}),
       B({kIac, kDo, kCharset}) + ask, false},
      {"a client's own list naming UTF-8 gets it",
       B({kIac, kSb, kCharset, kCharsetRequest}) + " ISO-8859-1 UTF-8" + B({kIac, kSe}),
       B({kIac, kSb, kCharset, kCharsetAccepted}) + "UTF-8" + B({kIac, kSe}), true},
      {"a list without it is rejected",
       B({kIac, kSb, kCharset, kCharsetRequest}) + ";ISO-8859-1;CP437" + B({kIac, kSe}),
       B({kIac, kSb, kCharset, kCharsetRejected, kIac, kSe}), false},
      {"an acceptance never asked for changes nothing",
       B({kIac, kSb, kCharset, kCharsetAccepted}) + "UTF-8" + B({kIac, kSe}), "", false},
  };
  // A fresh codec for each row matters most for the last one: an acceptance counts only if this
  // codec has sent its own request.
  for (const Case& c : cases) {
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), data, reply);
    EXPECT_EQ(reply, c.reply) << c.what;
    EXPECT_EQ(codec.Utf8(), c.utf8) << c.what;
    EXPECT_EQ(data, "") << c.what;
  }
}

TEST(TelnetCodecTest, TerminalTypeAndOversizedSubnegotiation) {
  TelnetCodec codec;
  std::string data, reply;
  // The 0 after kTtype marks a name being given, where the 1 in the table's expected reply asks
  // for one. It is not part of the name.
  std::string in = B({kIac, kSb, kTtype, 0}) + "ANSI-BBS" + B({kIac, kSe});
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_EQ(codec.TerminalType(), "ANSI-BBS");
  // A subnegotiation that never ends within its limit is dropped, and data after it still comes.
  in = B({kIac, kSb, kNaws}) + std::string(5000, 'x') + B({kIac, kSe}) + "ok";
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_EQ(data, "ok");
  // The oversized block must not be used in part: its first two bytes, 'x' 'x', would read as a
  // width of 120 * 256 + 120 = 30840.
  EXPECT_EQ(codec.Width(), 0);
  // Past what the library buffers, the rest is still no data: up to the IAC SE, or up to a
  // command that cuts it short.
  for (const std::string& end : {B({kIac, kSe}), B({kIac, kNop})}) {
    // Decode appends, so the "ok" of the previous round has to go. The codec is kept, so the
    // second round also shows that it recovered from the first.
    data.clear();
    in = B({kIac, kSb, kNaws}) + std::string(40000, 'x') + end + "ok";
    codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
    EXPECT_EQ(data, "ok");
  }
}

TEST(TelnetCodecTest, CompressedInputIsDropped) {
  // A client that starts compressing unasked: what the library would inflate never reaches
  // the door, and the data after the end of the compressed stream does.
  const std::string compressed = B({120, 156, 75, 76, 28, 5, 196, 2, 0, 216, 168, 113, 173});
  // 300 times 'a', compressed.
  const std::string in = B({kIac, kSb, 86, kIac, kSe}) + compressed;
  TelnetCodec codec;
  std::string data, reply;
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  const std::string after = "ok";
  // Sent as a separate read, so the codec must have noticed the end of the compressed stream by
  // itself and gone back to plain data.
  codec.Decode(reinterpret_cast<const uint8_t*>(after.data()), after.size(), data, reply);
  // Covers both calls: neither the compressed bytes nor the inflated letters may come before "ok".
  EXPECT_EQ(data, "ok");
}

TEST(TelnetCodecTest, GarbageNeverGrowsAndNeverStopsTheData) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::string in(1 << 20, '\0');
  for (char& c : in) c = static_cast<char>(rng() & 0xFF);
  TelnetCodec codec;
  std::string data, reply;
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_LE(data.size(), in.size());
  // More than 524288 of the 1048576 bytes must come through. A codec stuck in an unfinished
  // subnegotiation would swallow the rest and fail here.
  EXPECT_GT(data.size(), in.size() / 2);
  // Each answer answers one three-byte request.
  EXPECT_LE(reply.size(), in.size());
  // Whatever came before, the codec is back to data after a complete command.
  const std::string tail = B({kIac, kSe, kIac, kNop}) + "end";
  std::string d2;
  codec.Decode(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), d2, reply);
  // Only the last three bytes are compared, because the garbage may stop in the middle of a
  // sequence. If it ended in a lone IAC, the tail's first IAC would complete a doubled one and
  // come out as data.
  EXPECT_EQ(d2.substr(d2.size() - 3), "end");
}

}  // namespace
}  // namespace platform::serial
