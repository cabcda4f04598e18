// A small program that exercises the console on a real terminal, for the terminal tests and the
// console benchmarks. It draws a start screen, opens a double-line box over it on B, shows the
// key bytes it reads in the box, closes the box on X (putting back the screen under it) and
// ends on Q. At the start screen C makes it crash, M runs out of memory, D waits a minute, W
// writes 64 KiB to "BIG.TMP" in the current directory (a full disk or a size limit ends it), F
// fails to open a file that is not there (a run-time error) and L waits for a key with the cursor
// on the status line (row 25).
//
//   twconcheck [--once] [--pid FILE] [--door]
//     --once      draw the start screen and end at once (start-up timing)
//     --pid FILE  write the process id to FILE first
//     --door      run as a door does
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dosfile.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace {

using platform::Con;

void Put(int col, int row, const std::string& text, uint8_t attr) {
  uint8_t* m = Con().Memory();
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= platform::kScreenCols; ++i) {
    uint8_t* cell = m + ((row - 1) * platform::kScreenCols + col - 1 + static_cast<int>(i)) * 2;
    cell[0] = static_cast<uint8_t>(text[i]);
    cell[1] = attr;
  }
}

void StartScreen() {
  auto& con = Con();
  con.TextBackground(0);
  con.TextColor(7);
  con.ClrScr();
  Put(1, 1, std::string(80, ' '), 0x1F);
  Put(3, 1, "Console check", 0x1F);
  for (int row = 3; row <= 20; ++row) {
    std::string text = "Row " + std::to_string(row) + " ";
    for (int i = 0; i < 60; ++i) text += static_cast<char>(0xB0 + (row + i) % 3);
    Put(2, row, text, static_cast<uint8_t>((row % 7 + 1) | ((row % 8) << 4)));
  }
  Put(1, 25, " Status line" + std::string(67, ' ') + "\xFE", 0x70);  // down to the last cell
  con.GotoXY(1, 22);
  con.Write("Ready. B opens the box, Q quits: ");
}

std::string Tail(const std::string& s, size_t n) {
  return s.size() > n ? s.substr(s.size() - n) : s;
}

void Run(const std::vector<std::string>& args) {
  auto& con = Con();
  bool once = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--once") once = true;
    if (args[i] == "--pid" && i + 1 < args.size()) {
      if (FILE* f = std::fopen(args[++i].c_str(), "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(getpid()));
        std::fclose(f);
      }
    }
  }
  con.SetCheckBreak(false);
  platform::AddExitProc([] {
    Con().GotoXY(1, 23);
    Con().Write("Exit procedure ran.");
    Con().GotoXY(1, 24);
  });
  StartScreen();
  if (once) return;
  std::vector<uint8_t> saved;
  std::string codes, text;
  for (;;) {
    const uint8_t k = con.ReadKey();
    if (saved.empty()) {
      if (k == 'q' || k == 'Q') return;
      if (k == 'c' || k == 'C') raise(SIGSEGV);  // a crash: the terminal must still be restored
      if (k == 'm' || k == 'M') throw std::bad_alloc();  // out of memory
      if (k == 'f' || k == 'F') {
        platform::RecordFile f;
        f.Assign("C:\\NOSUCH\\X.DAT", 128);
        f.Reset();
        platform::CheckIo();
      }
      if (k == 'l' || k == 'L') {
        con.GotoXY(13, 25);
        con.ReadKey();
        con.GotoXY(34, 22);
      }
      if (k == 'd' || k == 'D') {  // a long delay, for signals to cut short
        con.WriteLn();
        con.WriteLn("Waiting a minute.");
        con.Delay(60000);
      }
      if (k == 'w' || k == 'W') {
        platform::TextFile f;
        f.Assign("BIG.TMP");
        f.Rewrite();
        platform::CheckIo();
        for (int i = 0; i < 1024; ++i) {
          f.WriteLn(std::string(62, 'x'));
          platform::CheckIo();
        }
        f.Close();
        platform::CheckIo();
      }
      if (k != 'b' && k != 'B') continue;
      saved.assign(con.Memory(), con.Memory() + platform::kScreenBytes);
      const uint8_t a = 0x1E;
      Put(5, 5, "\xC9" + std::string(70, '\xCD') + "\xBB", a);
      for (int row = 6; row <= 13; ++row) Put(5, row, "\xBA" + std::string(70, ' ') + "\xBA", a);
      Put(5, 14, "\xC8" + std::string(70, '\xCD') + "\xBC", a);
      Put(7, 6, "Press keys. X closes the box.", a);
      codes.clear();
      text.clear();
    } else if (k == 'x' || k == 'X') {
      std::memcpy(con.Memory(), saved.data(), saved.size());
      saved.clear();
      continue;
    } else {
      if (!codes.empty()) codes += ' ';
      codes += std::to_string(k);
      if (k >= 0x20 && k < 0x7F) text += static_cast<char>(k);
    }
    const std::string tail = Tail(codes, 124);
    Put(7, 8,
        "Keys: " + tail.substr(0, 62) + std::string(62 - std::min<size_t>(62, tail.size()), ' '),
        0x1E);
    Put(13, 9,
        (tail.size() > 62 ? tail.substr(62) : "") +
            std::string(62 - (tail.size() > 62 ? tail.size() - 62 : 0), ' '),
        0x1E);
    Put(7, 11, std::string("Insert: ") + (con.InsertOn() ? "on " : "off"), 0x1E);
    Put(7, 12, "Text: " + Tail(text, 62) + std::string(62 - Tail(text, 62).size(), ' '), 0x1E);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool door = std::find(args.begin(), args.end(), "--door") != args.end();
  return platform::RunMain([&] { Run(args); }, platform::MainOptions{"twconcheck", door});
}
