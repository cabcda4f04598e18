// Expected display files, written by hand in a readable form: one line of the file per line of
// the fixture (each becomes a CR LF line), "{B3}" for a byte by its hex code, "{ESC}" for 0x1B,
// "{26*CD}" for 26 bytes 0xCD and "{27*.}" for 27 copies of one character.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace menumaker::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DecodeFixtureLine(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '{') {
      out += line[i];
      continue;
    }
    size_t close = line.find('}', i);
    if (close == std::string::npos) throw std::runtime_error("unclosed { in " + line);
    std::string tok = line.substr(i + 1, close - i - 1);
    i = close;
    size_t count = 1;
    size_t star = tok.find('*');
    if (star != std::string::npos) {
      count = std::stoul(tok.substr(0, star));
      tok = tok.substr(star + 1);
    }
    char ch;
    if (tok == "ESC")
      ch = '\x1b';
    else if (tok.size() == 2)
      ch = static_cast<char>(std::stoi(tok, nullptr, 16));
    else if (tok.size() == 1)
      ch = tok[0];
    else
      throw std::runtime_error("bad token {" + tok + "}");
    out.append(count, ch);
  }
  return out;
}

// The bytes of the file that a fixture describes.
inline std::string ExpectedFile(const std::string& fixturePath) {
  std::istringstream in(ReadBytes(fixturePath));
  std::string line, out;
  while (std::getline(in, line)) out += DecodeFixtureLine(line) + "\r\n";
  return out;
}

inline std::string DataPath(const std::string& rel) {
  return std::string(TW_MENUMAKER_DATA) + "/" + rel;
}

// The lines of a CR LF text file.
inline std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(cur);
      cur.clear();
      ++i;
    } else {
      cur += bytes[i];
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace menumaker::test
