// Turns the bytes a terminal (or a script on stdin) sends into DOS key bytes, the form ReadKey
// returns: ordinary keys as their code page 437 byte, extended keys as 0 followed by the scan code.
//
// Escape sequences are matched against a table (the common xterm, VT220, Linux console and rxvt
// forms, plus whatever the terminal's terminfo entry adds); CSI sequences with xterm modifier
// parameters ("\x1b[1;2P", "\x1b[15;5~") are decoded from their base form. A sequence the table
// does not know is swallowed whole rather than handed to the program as letters.
//
// An ESC starts a sequence only if more bytes follow quickly: the caller waits PendingWaitMs()
// for them and then calls Expire(), which turns a lone ESC into the Escape key. ESC with a
// letter or digit right behind it is how terminals send Alt and that key; it becomes the
// BIOS's Alt code (Alt-X is 0, 45).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class KeyDecoder {
 public:
  // How bytes of 0x80 and above are read.
  enum class Charset {
    kUtf8,    // UTF-8; bytes that are not valid UTF-8 are taken as code page 437 bytes
    kLatin1,  // ISO 8859-1, one byte a character
  };
  struct Options {
    Charset charset = Charset::kUtf8;
    // Decode escape sequences (a terminal). Off, ESC is always the Escape key at once.
    bool escapeSequences = true;
    // A 0 byte and the byte after it pass unchanged as an extended key (scripts on stdin);
    // otherwise 0 is Ctrl-@ (extended key 3), as the DOS keyboard gives it.
    bool rawExtended = false;
  };

  // How long to wait for the rest of a sequence after a lone ESC, and after ESC [ or ESC O.
  static constexpr int kLoneEscapeMs = 25;
  static constexpr int kSequenceMs = 250;

  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(const Options& options);

  // Adds or replaces a sequence (the terminal's own, from terminfo). dos: the DOS key bytes.
  void Define(std::string_view sequence, std::string_view dos);

  // Decodes bytes, appending the finished keys to out. A sequence may be split across calls.
  void Feed(std::string_view bytes, std::deque<uint8_t>& out);
  void Feed(uint8_t byte, std::deque<uint8_t>& out);

  // Milliseconds to wait for the rest of an unfinished escape sequence after its last byte;
  // -1 when nothing waits.
  int PendingWaitMs() const;
  // The wait ran out: an unfinished sequence is taken as it stands (a lone ESC is Escape, a
  // known sequence that could have gone on is that key, ESC and one letter is Alt and the
  // letter, anything else is ESC and its bytes).
  void Expire(std::deque<uint8_t>& out);

 private:
  void Plain(uint8_t byte, std::deque<uint8_t>& out);
  void Character(char32_t cp, std::deque<uint8_t>& out);
  void FlushUtf8(std::deque<uint8_t>& out);
  void Escape(uint8_t byte, std::deque<uint8_t>& out);
  void AltOrEscape(uint8_t byte, std::deque<uint8_t>& out);
  bool IsPrefix(const std::string& s) const;
  bool Generic(const std::string& seq, std::deque<uint8_t>& out) const;

  Options opt_;
  std::map<std::string, std::string> table_;
  std::string esc_;   // the unfinished escape sequence
  std::string utf8_;  // an unfinished UTF-8 character
  int utf8Need_ = 0;
  bool lastCr_ = false;
  bool extended_ = false;  // rawExtended: the previous byte was 0
};

}  // namespace platform
