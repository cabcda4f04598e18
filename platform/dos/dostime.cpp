// Packed DOS dates and times, and the system date and time from the program's clock.
#include <ctime>

#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/hostfile.h"

namespace platform::dos {

// Converts between calendar fields and the 32-bit packed DOS form, date in the high word and time
// in the low word. PackedTimeOf and PackTime turn host time stamps into it, and UnpackTime
// reverses the packing without checking ranges.
uint32_t PackTime(const DosDateTime& dt) {
  int year = dt.year, month = dt.month, day = dt.day;
  int hour = dt.hour, minute = dt.minute, second = dt.second;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  // Seven bits of year end at 2107; 2108 would wrap round to 1980.
  if (year > 2107) year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  const uint32_t date =
      static_cast<uint32_t>((year - 1980) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  // Seconds are halved to fit five bits: 13:45:31 packs as 13 << 11 | 45 << 5 | 15 and unpacks as
  // 13:45:30.
  const uint32_t time =
      static_cast<uint32_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
  return date << 16 | time;
}

DosDateTime UnpackTime(uint32_t packed) {
  const uint32_t date = packed >> 16, time = packed & 0xFFFF;
  DosDateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 0x0F);
  dt.day = static_cast<int>(date & 0x1F);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 0x3F);
  dt.second = static_cast<int>((time & 0x1F) * 2);
  return dt;
}

DosDateTime Now() {
  const DateTime t = GetClock().Now();
  return DosDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

namespace detail {

uint32_t PackedTimeOf(time_t t) {
  struct tm tm {};
  ::localtime_r(&t, &tm);
  // struct tm counts years from 1900 and months from 0.
  DosDateTime dt{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return PackTime(dt);
}

}  // namespace detail

}  // namespace platform::dos
