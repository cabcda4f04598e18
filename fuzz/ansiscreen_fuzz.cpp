// Whatever the door sends its caller, the sysop's screen that mirrors it keeps the cursor inside
// the door's window, never writes outside it and never crashes on a sequence cut short, over-long
// or with huge numbers.
#include <cstring>

#include "doorkit/ansiscreen.h"
#include "fuzz/fuzzscratch.h"
#include "platform/console/console.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return -1;
  platform::Console& con = twfuzz::Con();
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows);
  con.ClrScr();
  // The status line below the door's window, as the door draws it.
  con.GotoXY(1, platform::kScreenRows);
  con.Write("STATUS");
  uint8_t status[platform::kScreenCols * 2];
  const uint8_t* lastRow = con.Memory() + (platform::kScreenRows - 1) * platform::kScreenCols * 2;
  std::memcpy(status, lastRow, sizeof status);
  con.Window(1, 1, platform::kScreenCols, platform::kScreenRows - 1);
  con.GotoXY(1, 1);

  doorkit::AnsiScreen screen;
  for (size_t i = 0; i < size; ++i) {
    screen.Feed(data[i]);
    FUZZ_CHECK(con.WhereX() >= 1 && con.WhereX() <= platform::kScreenCols);
    FUZZ_CHECK(con.WhereY() >= 1 && con.WhereY() <= platform::kScreenRows - 1);
  }
  FUZZ_CHECK(std::memcmp(status, lastRow, sizeof status) == 0);
  screen.Reset();
  return 0;
}
