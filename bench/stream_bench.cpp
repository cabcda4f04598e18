// The plain stream backend on /dev/null: a long scrolling listing after a cursor move (screen
// rows, a flush of the bottom row at every scroll) and a full-screen menu redrawn with one row
// changed, one key wait a redraw.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/console/backends.h"
#include "platform/console/console.h"
#include "platform/program.h"

namespace {

struct NullStream {
  NullStream() : out(open("/dev/null", O_WRONLY)) {
    if (pipe(in) != 0) in[0] = in[1] = -1;
  }
  ~NullStream() {
    for (int fd : {out, in[0], in[1]})
      if (fd >= 0) close(fd);
  }
  int out;
  int in[2];
};

void BM_StreamScrollingListing(benchmark::State& state) {
  NullStream fds;
  platform::Console con(platform::MakeStreamBackend(fds.in[0], fds.out));
  con.ClrScr();
  const std::string line = "MAIN10.CLR    1234 bytes   12-20-26  written for security level 10";
  for (auto _ : state) con.WriteLn(line);
  con.Backend().Shutdown();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamScrollingListing);

void BM_StreamMenuRedraw(benchmark::State& state) {
  NullStream fds;
  platform::Console con(platform::MakeStreamBackend(fds.in[0], fds.out));
  int n = 0;
  for (auto _ : state) {
    for (int row = 2; row <= 23; ++row) {
      con.GotoXY(3, row);
      con.Write("<" + std::string(1, static_cast<char>('A' + row - 2)) +
                "> A menu entry of moderate length ........ : ");
      con.Write(row == 10 ? std::to_string(++n) : std::string("Yes"));
      con.ClrEol();
    }
    con.GotoXY(3, 24);
    con.Write("ENTER COMMAND? ");
    con.Flush();
  }
  con.Backend().Shutdown();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamMenuRedraw);

}  // namespace
