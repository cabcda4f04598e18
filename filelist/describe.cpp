// The description of a file: from its archive's FILE_ID.DIZ or typed by the sysop.
#include <string>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/lineeditor.h"
#include "toolkit/text.h"

namespace filelist {
namespace {

using platform::Con;

// Settles the description of one file for a listing. A file that may hold a FILE_ID.DIZ is opened,
// and the text found there is condensed into short lines joined by the listing's separator. When
// that gives no text, an interactive run asks the sysop at the console, while an unattended run
// reports the file and leaves it undescribed. Typed text must reach a minimum length, which text
// from an archive need not.
constexpr size_t kDizLineMax = 44;
constexpr size_t kDizTotalMax = 220;
constexpr size_t kDizLineMin = 6;
constexpr size_t kTextLineMax = 255;
constexpr size_t kMinDescription = 10;
constexpr std::string_view kRuler = "1---|---10----|---20----|---30----|---40----|";

bool IsZipName(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && toolkit::UpperCaseText(name.substr(dot)) == ".ZIP";
}

// The lines of a text as the text reader gives them: the text ends at a 0x1A, a line at CR LF, a
// lone CR or a lone LF, and a line is cut to 255 characters. Control bytes become blanks: a
// 0x02 would split the listing entry, and the others would act on a caller's terminal.
std::vector<std::string> TextLines(std::string_view text) {
  const size_t mark = text.find('\x1A');
  if (mark != std::string_view::npos) text = text.substr(0, mark);
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 128 up are not taken for control bytes below 32 and keep their
    // value.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      any = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    any = true;
    if (cur.size() < kTextLineMax) cur += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  if (any) lines.push_back(cur);
  return lines;
}

// The description typed; escaped when ESC left any of its lines.
TypedText TypedDescription(ListerState& st, const std::string& entryLine) {
  platform::Console& con = Con();
  // A setting above 4 falls back to one line; 0 also takes the single-line branch below.
  if (st.sys.fileDescriptionLines() > 4) st.sys.setFileDescriptionLines(1);
  const int lines = st.sys.fileDescriptionLines();
  const bool convert = st.sys.convertFileDescription();
  const std::string name = toolkit::Trim(std::string_view(entryLine).substr(0, 12));
  std::string description;
  bool escaped = false;
  // Takes a line typed; ESC on one is kept for the pass, which ends after this file.
  auto typed = [&escaped](TypedText t) {
    escaped = escaped || t.escaped;
    return std::move(t.text);
  };
  // Text that is too short gets one more try. The first short pass goes round silently; the second
  // shows the message and leaves the loop with the short text, which GetFileDescription then turns
  // down.
  for (int attempts = 0;;) {
    con.GotoXY(32, 11);
    con.ClrEol();
    con.GotoXY(1, 10);
    con.ClrEol();
    con.GotoXY(34, 10);
    con.WriteLn("Please enter a description for " + name + ".");
    con.GotoXY(34, 11);
    con.WriteLn(kRuler);
    std::string carry;
    if (lines <= 1) {
      description = typed(EditText(st, 45, description, false));
      if (convert) description = ProperCase(description);
    } else {
      for (int i = 1; i <= lines; ++i) {
        const bool lastLine = i == lines;
        con.GotoXY(21, con.WhereY());
        con.Write("Line No. " + std::to_string(i) + " = ");
        std::string line = typed(EditText(st, 44, carry, !lastLine));
        // A line of 43 characters without a blank at its end may have stopped inside a word, so
        // that word moves to the next line. The last line has no next one and keeps its words.
        const bool full = !lastLine && line.size() == 43 && line.back() != ' ';
        line = toolkit::Trim(line);
        // The added blank makes SplitLastWord find an empty last word, so a line that was not full
        // carries nothing over.
        if (!full && !line.empty()) line += ' ';
        SplitLastWord(line, carry);
        line = toolkit::Trim(line);
        // Rubs the carried word off the screen, one character at a time, since it reappears as the
        // start of the next line.
        for (size_t k = 0; k < carry.size(); ++k) con.Write("\b \b");
        con.WriteLn();
        if (line.empty()) break;
        if (convert) line = ProperCase(line);
        description = description.empty() ? line : description + kLineSeparator + line;
      }
    }
    description = toolkit::Trim(description);
    if (description.size() < kMinDescription && attempts == 1) {
      con.WriteLn("The description must be at least 10 characters.");
      con.Write("Press your favorite key to continue...");
      toolkit::ReadLineKey();
      con.WriteLn();
    }
    ++attempts;
    if (description.size() < kMinDescription && attempts == 1) continue;
    break;
  }
  return {description, escaped};
}

}  // namespace

// Any character outside the separators below ends the capital position, so "DON'T 3D" becomes
// "Don'T 3d". A semicolon turns into a blank only when no separator came before it: "AB;CD;EF"
// gives "Ab Cd;Ef".
std::string ProperCase(std::string_view s) {
  std::string out(s);
  bool capitalizeNext = true, noSeparatorYet = true;
  for (char& c : out) {
    if (capitalizeNext && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (!capitalizeNext && c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c == ';' && noSeparatorYet) c = ' ';
    switch (c) {
      case ' ':
      case '\'':
      case ',':
      case '-':
      case '.':
      case ':':
      case ';':
        capitalizeNext = true;
        noSeparatorYet = false;
        break;
      default:
        capitalizeNext = false;
    }
  }
  return out;
}

// The blank stays on the line: "ab cd" becomes "ab " with "cd" carried. Without a blank the line
// is left whole and the carry emptied.
void SplitLastWord(std::string& line, std::string& carry) {
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos) {
    carry.clear();
    return;
  }
  carry = line.substr(blank + 1);
  line.resize(blank + 1);
}

std::string DescriptionFromDiz(std::string_view text) {
  std::string d;
  for (const std::string& raw : TextLines(text)) {
    const std::string line = toolkit::Trim(raw);
    if (line.size() < kDizLineMin || d.size() >= kDizTotalMax) continue;
    // The total includes the separators. Four full lines take 4 * 45 = 180, so a fifth gets 40
    // characters, and dropping the last separator leaves 220.
    const size_t n = std::min(kDizLineMax, kDizTotalMax - d.size());
    d = toolkit::Trim(d + line.substr(0, n));
    d += kLineSeparator;
  }
  if (!d.empty()) d.pop_back();
  return d;
}

FileDescription GetFileDescription(ListerState& st, const platform::dos::SearchRec& file,
                                   const std::string& entryLine) {
  if (st.useFileIdDiz && (st.diz.allKinds || IsZipName(file.name))) {
    const platform::HostReadFile archive =
        platform::dos::OpenFound(file, st.area.path() + file.name).value;
    if (archive.ok()) {
      // Text that was read settles the matter, even if condensing leaves it empty; otherwise
      // control falls through to the sysop.
      if (auto text = ReadFileIdDiz(archive, st.diz)) return {DescriptionFromDiz(*text)};
    }
  }
  if (st.unattended) {
    // Only the file's own words describe it.
    platform::TellAtEnd(AreaTag(st) + file.name + " has no FILE_ID.DIZ: not listed");
    return {};
  }
  TypedText description = TypedDescription(st, entryLine);
  ClearWorkArea();
  // The ESC flag is passed on with or without a text, so an accepted description can still end the
  // pass.
  if (description.text.size() < kMinDescription) return {std::nullopt, description.escaped};
  return {std::move(description.text), description.escaped};
}

}  // namespace filelist
