// What the file lister benchmarks share: a scratch BBS with one file area C:\FILES, the small
// ZIP (FILE_ID.DIZ and a program) its archives are copies of, and their names.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace listerbench {

namespace fs = std::filesystem;

// "G0000042.ZIP": the name of the i-th archive of the area.
inline std::string ArchiveName(int i) {
  std::string digits = std::to_string(i);
  return "G" + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits + ".ZIP";
}

// A 256-byte record holding the given strings (length byte first) at their offsets.
inline std::string Record(std::initializer_list<std::pair<int, std::string>> strs) {
  std::string r(256, '\0');
  for (const auto& [off, s] : strs) {
    r[off] = static_cast<char>(s.size());
    r.replace(off + 1, s.size(), s);
  }
  return r;
}

// The scratch directory (removed with the object): the node, system and area records and ONE.ZIP.
struct ScratchBbs {
  fs::path dir, zip;
  explicit ScratchBbs(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    dir = mkdtemp(tmpl.data());
    fs::create_directories(dir / "WORK");
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "FILE_ID.DIZ") << "Benchmark game v1.0\r\nFalling blocks\r\n";
    std::ofstream(dir / "src" / "GAME.EXE") << std::string(2000, 'x');
    zip = dir / "ONE.ZIP";
    if (std::system(("cd '" + (dir / "src").string() + "' && zip -q -X '" + zip.string() +
                     "' FILE_ID.DIZ GAME.EXE")
                        .c_str()) != 0)
      std::fprintf(stderr, "zip could not make %s\n", zip.c_str());
    std::ofstream(dir / "TWNODE.DAT", std::ios::binary) << Record({{18, "C:\\WORK\\"}});
    std::string sys = Record({});
    sys[27] = 1;
    std::ofstream(dir / "WORK" / "TWSYSTEM.DAT", std::ios::binary) << sys;
    std::ofstream(dir / "TWFAREA.DAT", std::ios::binary)
        << Record({{2, "Bench"}, {43, "C:\\FILES"}});
  }
  ~ScratchBbs() { fs::remove_all(dir); }
  ScratchBbs(const ScratchBbs&) = delete;
  ScratchBbs& operator=(const ScratchBbs&) = delete;
  // Archives from..to-1 of the area, copies of ONE.ZIP.
  void AddFiles(int from, int to) {
    fs::create_directories(dir / "FILES");
    for (int i = from; i < to; ++i) fs::copy_file(zip, dir / "FILES" / ArchiveName(i));
  }
};

}  // namespace listerbench
