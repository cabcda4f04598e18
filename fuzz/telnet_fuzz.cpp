// What a telnet client and a door may send on a line without a modem. The first byte picks the
// case:
//   even: bytes from the caller's client. The data never grows, the answers stay bounded (one
//         three-byte answer per request at most, one terminal-type request and one character
//         set request), and after a complete command the codec takes data again (unless the
//         client switched compression on).
//   odd:  bytes from the door. Passed through the modem's commands and the telnet encoder, they
//         decode to exactly what the door meant the caller to get (with the decoder's Enter
//         rule), the same however the door's writes are cut, and never carry the escape.
#include <string>

#include "fuzz/fuzzscratch.h"
#include "platform/serial/modemcommands.h"
#include "platform/serial/telnet.h"

namespace {

using namespace platform::serial;

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// What our decoder makes of the door's bytes once encoded: a LF right after a CR is taken as the
// second half of an Enter; a NUL after a CR comes through, since the encoder pads that CR.
std::string AsDecoded(const std::string& s) {
  std::string out;
  bool afterCr = false;
  for (char c : s) {
    if (afterCr && c == '\n') {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return -1;
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    TelnetCodec codec;
    std::string got, reply;
    codec.Decode(Bytes(in), in.size(), got, reply);
    FUZZ_CHECK(got.size() <= in.size());
    FUZZ_CHECK(reply.size() <= in.size() * 3 + 6 + 12);
    const std::string tail = "\xFF\xF0\xFF\xF0\xFF\xF1zz";
    std::string after;
    // A client that switches compression on (the tail may complete its request) has its input
    // dropped until the compressed stream ends or fails; after that, data comes again.
    const bool compressed = codec.InputCompressed();
    const int streams = codec.CompressedStreams();
    codec.Decode(Bytes(tail), tail.size(), after, reply);
    const auto endsInZz = [&] {
      return after.size() >= 2 && after.substr(after.size() - 2) == "zz";
    };
    if (!compressed && codec.CompressedStreams() == streams) {
      FUZZ_CHECK(endsInZz());
    } else if (!codec.InputCompressed() && !endsInZz()) {
      codec.Decode(Bytes(tail), tail.size(), after, reply);
      FUZZ_CHECK(endsInZz());
    }
    return 0;
  }
  ModemCommands modem;
  std::string toCaller, answers;
  for (char c : in) modem.Take(static_cast<uint8_t>(c), toCaller, answers);
  FUZZ_CHECK(toCaller.find("\x01\x01\x01") == std::string::npos);
  const auto encode = [&](size_t cut) {
    TelnetCodec server;
    std::string wire;
    server.Encode(Bytes(toCaller), cut, wire);
    server.Encode(Bytes(toCaller) + cut, toCaller.size() - cut, wire);
    server.ReleaseCr(wire);
    return wire;
  };
  const std::string wire = encode(toCaller.size());
  FUZZ_CHECK(encode(toCaller.size() / 2) == wire);
  TelnetCodec client;
  std::string shown, reply;
  client.Decode(Bytes(wire), wire.size(), shown, reply);
  FUZZ_CHECK(reply.empty());
  FUZZ_CHECK(shown == AsDecoded(toCaller));
  return 0;
}
