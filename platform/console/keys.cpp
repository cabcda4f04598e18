#include "platform/console/keys.h"

#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

// The scan codes of one extended key, alone and with Shift, Ctrl and Alt, as the enhanced
// keyboard BIOS reports them. Shift does not change the cursor keys' codes.
struct Ext {
  uint8_t plain, shift, ctrl, alt;
};

constexpr Ext kFn[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};
constexpr Ext kHomeK{71, 71, 119, 151};
constexpr Ext kUpK{72, 72, 141, 152};
constexpr Ext kPgUpK{73, 73, 132, 153};
constexpr Ext kLeftK{75, 75, 115, 155};
constexpr Ext kRightK{77, 77, 116, 157};
constexpr Ext kEndK{79, 79, 117, 159};
constexpr Ext kDownK{80, 80, 145, 160};
constexpr Ext kPgDnK{81, 81, 118, 161};
constexpr Ext kInsK{82, 82, 146, 162};
constexpr Ext kDelK{83, 83, 147, 163};

// Keys sent as CSI n ~ (VT220 numbering).
const Ext* TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return &kHomeK;  // 7: rxvt
    case 2:
      return &kInsK;
    case 3:
      return &kDelK;
    case 4:
    case 8:
      return &kEndK;  // 8: rxvt
    case 5:
      return &kPgUpK;
    case 6:
      return &kPgDnK;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return &kFn[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return &kFn[n - 12];
    case 23:
      return &kFn[10];
    case 24:
      return &kFn[11];
    default:
      return nullptr;
  }
}

// Keys sent as CSI letter or SS3 letter.
const Ext* LetterKey(char c) {
  switch (c) {
    case 'A':
      return &kUpK;
    case 'B':
      return &kDownK;
    case 'C':
      return &kRightK;
    case 'D':
      return &kLeftK;
    case 'H':
      return &kHomeK;
    case 'F':
      return &kEndK;
    case 'P':
      return &kFn[0];
    case 'Q':
      return &kFn[1];
    case 'R':
      return &kFn[2];
    case 'S':
      return &kFn[3];
    default:
      return nullptr;
  }
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
uint8_t WithModifier(const Ext& k, int mod) {
  const int bits = mod > 1 ? mod - 1 : 0;
  if (bits & 4) return k.ctrl;
  if (bits & 2) return k.alt;
  if (bits & 1) return k.shift;
  return k.plain;
}

std::string ExtKey(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

// Sequences that carry no modifier parameter, or whose form is not the xterm one.
struct Seq {
  const char* bytes;
  uint8_t scan;
};
constexpr Seq kFixed[] = {
    // Linux console F1-F5
    {"\x1b[[A", 59},
    {"\x1b[[B", 60},
    {"\x1b[[C", 61},
    {"\x1b[[D", 62},
    {"\x1b[[E", 63},
    // Shift-F3..Shift-F10 of terminals with ten function keys (VT220 F13-F20)
    {"\x1b[25~", 86},
    {"\x1b[26~", 87},
    {"\x1b[28~", 88},
    {"\x1b[29~", 89},
    {"\x1b[31~", 90},
    {"\x1b[32~", 91},
    {"\x1b[33~", 92},
    {"\x1b[34~", 93},
    // Shift-Tab
    {"\x1b[Z", 15},
    // rxvt: Shift- and Ctrl-cursor keys
    {"\x1b[a", 72},
    {"\x1b[b", 80},
    {"\x1b[c", 77},
    {"\x1b[d", 75},
    {"\x1bOa", 141},
    {"\x1bOb", 145},
    {"\x1bOc", 116},
    {"\x1bOd", 115},
};

// The keypad in application mode.
struct Pad {
  char final;
  char key;
};
constexpr Pad kPad[] = {
    {'M', 13},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

// Alt and a letter or digit: the scan code the BIOS gives for it, 0 for none.
uint8_t AltScan(uint8_t b) {
  static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (b >= 'a' && b <= 'z') return kLetters[b - 'a'];
  if (b >= 'A' && b <= 'Z') return kLetters[b - 'A'];
  if (b >= '1' && b <= '9') return static_cast<uint8_t>(120 + b - '1');
  if (b == '0') return 129;
  if (b == '-') return 130;
  if (b == '=') return 131;
  return 0;
}

bool IsCsiFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

constexpr size_t kMaxSequence = 32;

}  // namespace

KeyDecoder::KeyDecoder(const Options& options) : opt_(options) {
  for (const char* letters = "ABCDHFPQRS"; *letters; ++letters) {
    const Ext* k = LetterKey(*letters);
    table_[std::string("\x1b[") + *letters] = ExtKey(k->plain);
    table_[std::string("\x1bO") + *letters] = ExtKey(k->plain);
  }
  for (int n = 1; n <= 24; ++n)
    if (const Ext* k = TildeKey(n)) table_["\x1b[" + std::to_string(n) + "~"] = ExtKey(k->plain);
  for (const Seq& s : kFixed) table_[s.bytes] = ExtKey(s.scan);
  for (const Pad& p : kPad) table_[std::string("\x1bO") + p.final] = std::string(1, p.key);
}

void KeyDecoder::Define(std::string_view sequence, std::string_view dos) {
  if (sequence.size() < 2 || sequence[0] != '\x1b' || sequence.size() > kMaxSequence) return;
  table_[std::string(sequence)] = std::string(dos);
}

bool KeyDecoder::IsPrefix(const std::string& s) const {
  auto it = table_.upper_bound(s);
  return it != table_.end() && it->first.size() > s.size() &&
         it->first.compare(0, s.size(), s) == 0;
}

bool KeyDecoder::Generic(const std::string& seq, std::deque<uint8_t>& out) const {
  // seq is ESC, '[' or 'O', parameter bytes, final byte.
  const char intro = seq[1];
  const char final = seq.back();
  std::vector<int> params;
  int cur = -1;
  for (size_t i = 2; i + 1 < seq.size(); ++i) {
    const char c = seq[i];
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 9999) return false;
    } else if (c == ';') {
      params.push_back(cur);
      cur = -1;
    } else {
      return false;  // private markers, intermediates: replies and mouse reports, not keys
    }
  }
  params.push_back(cur);
  const Ext* k = nullptr;
  int mod = 1;
  if (intro == '[' && (final == '~' || final == '$' || final == '^' || final == '@')) {
    k = TildeKey(params[0]);
    if (final == '~' && params.size() > 1) mod = params[1];
    if (final == '$') mod = 2;
    if (final == '^') mod = 5;
    if (final == '@') mod = 6;
  } else if (params.size() <= 2 && (params[0] <= 1)) {
    k = LetterKey(final);
    if (params.size() == 2) mod = params[1];
  } else if (intro == 'O' && params.size() == 1) {  // ESC O 2 P: the modifier alone
    k = LetterKey(final);
    mod = params[0];
  }
  if (!k) return false;
  const uint8_t scan = WithModifier(*k, mod);
  out.push_back(0);
  out.push_back(scan);
  return true;
}

int KeyDecoder::PendingWaitMs() const {
  if (esc_.empty()) return -1;
  return esc_.size() == 1 ? kLoneEscapeMs : kSequenceMs;
}

void KeyDecoder::Expire(std::deque<uint8_t>& out) {
  if (esc_.empty()) return;
  const std::string seq = std::move(esc_);
  esc_.clear();
  auto it = table_.find(seq);
  if (it != table_.end()) {
    for (char c : it->second) out.push_back(static_cast<uint8_t>(c));
    return;
  }
  if (seq.size() == 2) {
    AltOrEscape(static_cast<uint8_t>(seq[1]), out);
    return;
  }
  out.push_back(27);
  for (size_t i = 1; i < seq.size(); ++i) Plain(static_cast<uint8_t>(seq[i]), out);
}

// ESC and a key right behind it, in one go: the terminal's way of sending Alt and that key.
void KeyDecoder::AltOrEscape(uint8_t byte, std::deque<uint8_t>& out) {
  if (const uint8_t scan = AltScan(byte)) {
    out.push_back(0);
    out.push_back(scan);
    return;
  }
  out.push_back(27);
  Plain(byte, out);
}

void KeyDecoder::Feed(std::string_view bytes, std::deque<uint8_t>& out) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c), out);
}

void KeyDecoder::Feed(uint8_t byte, std::deque<uint8_t>& out) {
  if (!esc_.empty()) {
    Escape(byte, out);
    return;
  }
  if (byte == 27 && opt_.escapeSequences && !extended_) {
    FlushUtf8(out);
    lastCr_ = false;
    esc_ = "\x1b";
    return;
  }
  Plain(byte, out);
}

void KeyDecoder::Escape(uint8_t byte, std::deque<uint8_t>& out) {
  if (byte == 27) {  // a new ESC: what waited is finished as it stands
    Expire(out);
    esc_ = "\x1b";
    return;
  }
  if (esc_.size() > 1 && byte < 0x20) {  // a control key broke off the sequence
    Expire(out);
    Plain(byte, out);
    return;
  }
  esc_ += static_cast<char>(byte);
  auto it = table_.find(esc_);
  const bool longer = IsPrefix(esc_);
  if (it != table_.end() && !longer) {
    for (char c : it->second) out.push_back(static_cast<uint8_t>(c));
    esc_.clear();
    return;
  }
  if (longer) return;
  if (esc_.size() > kMaxSequence) {  // garbage: drop it
    esc_.clear();
    return;
  }
  const char intro = esc_[1];
  if (intro == '[' || intro == 'O') {
    if (esc_.size() == 2) return;
    // rxvt ends its shifted keys with '$', which is otherwise an intermediate byte.
    const bool rxvtShift =
        byte == '$' && esc_[esc_.size() - 2] >= '0' && esc_[esc_.size() - 2] <= '9';
    const bool param = byte >= 0x20 && byte <= 0x3F && !rxvtShift;
    if (intro == 'O' && !(byte >= '0' && byte <= '9') && !IsCsiFinal(byte)) {
      Expire(out);
      return;
    }
    if (param && intro == '[') return;
    if (intro == 'O' && byte >= '0' && byte <= '9') return;
    // A whole sequence: a key we can name, or swallowed.
    Generic(esc_, out);
    esc_.clear();
    return;
  }
  esc_.clear();
  AltOrEscape(byte, out);
}

void KeyDecoder::Character(char32_t cp, std::deque<uint8_t>& out) {
  const int b = UnicodeToCp437(cp);
  out.push_back(b < 0 ? '?' : static_cast<uint8_t>(b));
}

void KeyDecoder::FlushUtf8(std::deque<uint8_t>& out) {
  for (char c : utf8_) out.push_back(static_cast<uint8_t>(c));
  utf8_.clear();
  utf8Need_ = 0;
}

void KeyDecoder::Plain(uint8_t byte, std::deque<uint8_t>& out) {
  if (extended_) {  // the scan code of a raw extended key
    extended_ = false;
    out.push_back(byte);
    return;
  }
  if (opt_.charset == Charset::kUtf8) {
    if (utf8Need_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        utf8_ += static_cast<char>(byte);
        if (--utf8Need_ == 0) {
          const auto* u = reinterpret_cast<const unsigned char*>(utf8_.data());
          char32_t cp = 0;
          const size_t n = utf8_.size();
          cp = u[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
          for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (u[i] & 0x3F);
          const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) ||
                                (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
                                (cp >= 0xD800 && cp <= 0xDFFF);
          if (overlong) {
            FlushUtf8(out);
          } else {
            utf8_.clear();
            Character(cp, out);
          }
        }
        return;
      }
      FlushUtf8(out);  // not a continuation: the bytes so far stand as they are
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
      utf8_ = std::string(1, static_cast<char>(byte));
      utf8Need_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
      lastCr_ = false;
      return;
    }
  }
  if (byte >= 0x80) {
    lastCr_ = false;
    if (opt_.charset == Charset::kLatin1)
      Character(byte, out);
    else
      out.push_back(byte);
    return;
  }
  const bool wasCr = lastCr_;
  lastCr_ = byte == '\r';
  switch (byte) {
    case 0:
      if (opt_.rawExtended) {
        extended_ = true;
        out.push_back(0);
      } else {
        out.push_back(0);
        out.push_back(3);
      }
      return;
    case '\r':
      out.push_back(13);
      return;
    case '\n':
      if (!wasCr) out.push_back(13);
      return;
    case 0x7F:
      out.push_back(8);
      return;
    default:
      out.push_back(byte);
  }
}

}  // namespace platform
