#include "doorkit/sharedretry.h"

#include "platform/clock.h"
#include "platform/runtime.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

// Runs step until it gives anything but a sharing conflict or the ten seconds are over; its
// last result.
template <typename Step>
int Retrying(Step step) {
  const toolkit::Real48 start = toolkit::SecondsNowReal();
  for (;;) {
    const int code = step();
    if (code != kShareConflict || toolkit::TimedOutUntruncated(start, kRetrySeconds)) return code;
    platform::Delay(kRetryPauseMs);
  }
}

}  // namespace

int ResetRetrying(toolkit::SharedTextFile& file) {
  return Retrying([&] {
    file.Reset();
    return platform::IOResult();
  });
}

bool ReadLnRetrying(toolkit::SharedTextFile& file, std::string& line) {
  return Retrying([&] {
           file.ReadLn(line);
           return platform::IOResult();
         }) == 0;
}

bool EofRetrying(toolkit::SharedTextFile& file, bool& atEnd) {
  return Retrying([&] {
           atEnd = file.Eof();
           return platform::IOResult();
         }) == 0;
}

}  // namespace doorkit
