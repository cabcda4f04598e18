// The telnet codec: what a caller's client sends becomes the door's data and our answers.
#include "platform/serial/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace platform::serial {
namespace {

using namespace telnet;

// Takes ints so one brace list can mix character literals, telnet constants and plain numbers.
// Each is narrowed to one byte, and zero bytes are kept, which a plain C string literal would lose
// by ending at the first NUL.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct DecodeCase {
  const char* what;
  std::string in;
  std::string data;
  std::string reply;
};

// Greeting() is not called here, so every request meets a codec that has offered nothing yet. That
// is why DO SGA is answered with WILL SGA, while after a greeting the same bytes would only
// confirm an offer and get no reply.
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
  for (const DecodeCase& c : cases) {
    // A new codec for each row, because option state and half-read sequences persist between
    // Decode calls and would alter the next row's result.
    TelnetCodec codec;
    std::string data, reply;
    codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), data, reply);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

// The 20 input bytes hold a doubled IAC, CR NUL, a window size, a refused DO and CR LF, so the 19
// cuts fall inside each of these at least once. With the cut between the last CR and LF, for
// example, the second call must still drop the LF.
TEST(TelnetCodecTest, SequencesSplitAcrossReadsDecodeTheSame) {
  const std::string in = B({'a', kIac, kIac, 13,  0,    kIac, kSb, kNaws, 0,  132,
                            0,   50,   kIac, kSe, kIac, kDo,  7,   'z',   13, 10});
  TelnetCodec whole;
  std::string wantData, wantReply;
  whole.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), wantData, wantReply);
  for (size_t cut = 1; cut < in.size(); ++cut) {
    TelnetCodec codec;
    std::string data, reply;
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    codec.Decode(p, cut, data, reply);
    // Decode appends to both strings, so the two calls together must build exactly what the single
    // call built.
    codec.Decode(p + cut, in.size() - cut, data, reply);
    EXPECT_EQ(data, wantData) << "cut at " << cut;
    EXPECT_EQ(reply, wantReply) << "cut at " << cut;
    // The window size travels as two high-byte-first pairs: 0, 132 gives 132 columns and 0, 50
    // gives 50 rows.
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
  std::string data, reply;
  codec.Decode(reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), data, reply);
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(codec.SendsBinary());
  // Asking again changes nothing; switching binary off is acknowledged once.
  const std::string more = B({kIac, kDo, kEcho, kIac, kDont, kBinary, kIac, kDont, kBinary});
  // The reply is still empty from the agreement above, so the check sees only this call's answers:
  // none to the repeated DO ECHO, WONT to the first DONT BINARY, none to the second.
  codec.Decode(reinterpret_cast<const uint8_t*>(more.data()), more.size(), data, reply);
  EXPECT_EQ(reply, B({kIac, kWont, kBinary}));
  // The client's own WILL BINARY still stands, so this follows only our sending direction, which
  // DO and DONT control.
  EXPECT_FALSE(codec.SendsBinary());
  EXPECT_EQ(data, "");

  // A client that refuses our offers gets no answer to its refusal.
  TelnetCodec other;
  other.Greeting();
  const std::string refuse = B({kIac, kDont, kEcho, kIac, kWont, kBinary, kIac, kDont, kBinary});
  std::string r2;
  other.Decode(reinterpret_cast<const uint8_t*>(refuse.data()), refuse.size(), data, r2);
  EXPECT_EQ(r2, "");
}

TEST(TelnetCodecTest, EncodeDoublesIacAndPadsCrOutsideBinary) {
  TelnetCodec codec;
  std::string out;
  for (uint8_t b : {uint8_t{'a'}, kIac, uint8_t{13}}) codec.Encode(b, out);
  // The third argument is the byte that will follow. Knowing it is LF, Encode leaves out the NUL
  // that it put after the previous CR.
  codec.Encode(13, out, 10);  // CR LF stays CR LF
  codec.Encode(10, out);
  EXPECT_EQ(out, B({'a', kIac, kIac, 13, 0, 13, 10}));
  codec.Greeting();
  std::string data, reply;
  const std::string yes = B({kIac, kDo, kBinary});
  codec.Decode(reinterpret_cast<const uint8_t*>(yes.data()), yes.size(), data, reply);
  out.clear();
  // Once the client has agreed to binary, CR goes out without a NUL, but 0xFF must still be
  // doubled because IAC keeps its meaning in binary mode.
  for (uint8_t b : {uint8_t{13}, kIac}) codec.Encode(b, out);
  EXPECT_EQ(out, B({13, kIac, kIac}));
}

TEST(TelnetCodecTest, TerminalTypeAndOversizedSubnegotiation) {
  TelnetCodec codec;
  std::string data, reply;
  // The 0 after kTtype marks a reported name, as opposed to the 1 used to ask for it, and is not
  // part of the stored type.
  std::string in = B({kIac, kSb, kTtype, 0}) + "ANSI-BBS" + B({kIac, kSe});
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_EQ(codec.TerminalType(), "ANSI-BBS");
  // A subnegotiation that never ends within its limit is dropped, and data after it still comes.
  in = B({kIac, kSb, kNaws}) + std::string(5000, 'x') + B({kIac, kSe}) + "ok";
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_EQ(data, "ok");
  EXPECT_EQ(codec.Width(), 0);
}

TEST(TelnetCodecTest, GarbageNeverGrowsAndNeverStopsTheData) {
  // The fixed seed gives the same bytes on every run. About one byte in 256 is IAC, some 4096 in
  // the 1,048,576, enough to open many commands and subnegotiations at random points.
  std::mt19937 rng(1234);
  std::string in(1 << 20, '\0');
  for (char& c : in) c = static_cast<char>(rng() & 0xFF);
  TelnetCodec codec;
  std::string data, reply;
  codec.Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
  EXPECT_LE(data.size(), in.size());
  EXPECT_GT(data.size(), in.size() / 2);
  // Each answer answers one three-byte request.
  EXPECT_LE(reply.size(), in.size());
  // Whatever came before, the codec is back to data after a complete command.
  const std::string tail = B({kIac, kSe, kIac, kNop}) + "end";
  std::string d2;
  codec.Decode(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), d2, reply);
  // Only the end is compared: if the garbage stopped right after an IAC, the tail's first IAC
  // completes a doubled one and SE may come through as data before the NOP command.
  EXPECT_EQ(d2.substr(d2.size() - 3), "end");
}

}  // namespace
}  // namespace platform::serial
