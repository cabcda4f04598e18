// A second process for the file-sharing tests: maps drive C: to the directory given as its
// argument, then carries out one command per line from stdin and answers one line on stdout.
//   open NAME MODE        -> "ok HANDLE" or "err CODE"     (MODE as a number, 0x.. allowed)
//   create NAME           -> "ok HANDLE" or "err CODE"
//   lock HANDLE OFF LEN   -> "ok" or "err CODE"
//   unlock HANDLE OFF LEN -> "ok" or "err CODE"
//   write HANDLE TEXT     -> "ok COUNT" or "err CODE"
//   close HANDLE          -> "ok" or "err CODE"
//   turn HANDLE           -> "ok" or "err CODE": takes the writer's turn, held until the close
//   race NAME MODE COUNT  -> "ok SUCCESSES OVERLAPS": COUNT times opens NAME with MODE and, while
//                            it holds the file, makes the host file NAME.IN exclusively; finding
//                            that file already there means another process held NAME as well
// It ends at the end of its input (or when killed), leaving the kernel to drop what it held.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/dos/dosfs.h"
#include "testsupport/toolstart.h"

namespace dos = platform::dos;

int main(int argc, char** argv) {
  if (!testsupport::StartTool("dosfs_holder", "DIR", argc == 2, argv)) return 2;
  std::map<int, std::unique_ptr<dos::WriterTurn>> turns;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd, name;
    in >> cmd;
    std::string reply;
    auto num = [&](std::string s) { return std::strtoul(s.c_str(), nullptr, 0); };
    if (cmd == "open" || cmd == "create") {
      std::string mode;
      in >> name >> mode;
      const dos::Result<int> h =
          cmd == "open" ? dos::Open(name, static_cast<uint8_t>(num(mode))) : dos::Create(name, 0);
      reply = h ? "ok " + std::to_string(h.value) : "err " + std::to_string(h.code);
    } else if (cmd == "lock" || cmd == "unlock") {
      std::string h, off, len;
      in >> h >> off >> len;
      const dos::Status ok =
          dos::LockRange(static_cast<int>(num(h)), static_cast<uint32_t>(num(off)),
                         static_cast<uint32_t>(num(len)), cmd == "unlock");
      reply = ok ? "ok" : "err " + std::to_string(ok.code);
    } else if (cmd == "write") {
      std::string h, text;
      in >> h >> text;
      const dos::Result<int32_t> n =
          dos::Write(static_cast<int>(num(h)), text.data(), static_cast<uint16_t>(text.size()));
      reply = n ? "ok " + std::to_string(n.value) : "err " + std::to_string(n.code);
    } else if (cmd == "race") {
      std::string mode, count;
      in >> name >> mode >> count;
      const std::string marker = std::string(argv[1]) + "/" + name + ".IN";
      int successes = 0, overlaps = 0;
      for (unsigned long i = 0; i < num(count); ++i) {
        const dos::Result<int> opened = dos::Open(name, static_cast<uint8_t>(num(mode)));
        if (!opened) continue;
        const int h = opened.value;
        ++successes;
        const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) {
          ++overlaps;
        } else {
          ::close(fd);
          ::unlink(marker.c_str());
        }
        dos::Close(h);
      }
      reply = "ok " + std::to_string(successes) + " " + std::to_string(overlaps);
    } else if (cmd == "turn") {
      std::string h;
      in >> h;
      auto turn = std::make_unique<dos::WriterTurn>(static_cast<int>(num(h)), 0, 1);
      reply = turn->held() ? "ok" : "err " + std::to_string(turn->status().code);
      turns[static_cast<int>(num(h))] = std::move(turn);
    } else if (cmd == "close") {
      std::string h;
      in >> h;
      turns.erase(static_cast<int>(num(h)));
      const dos::Status closed = dos::Close(static_cast<int>(num(h)));
      reply = closed ? "ok" : "err " + std::to_string(closed.code);
    } else {
      reply = "err unknown";
    }
    std::cout << reply << std::endl;
  }
  return 0;
}
