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
  const tk::Real48 start = tk::SecondsNowReal();
  for (;;) {
    const int code = step();
    if (code != kShareConflict || tk::TimedOutUntruncated(start, kRetrySeconds)) return code;
    plat::Delay(kRetryPauseMs);
  }
}

}  // namespace

int ResetRetrying(tk::SharedTextFile& file) {
  return Retrying([&] {
    file.Reset();
    return plat::IOResult();
  });
}

bool ReadLnRetrying(tk::SharedTextFile& file, std::string& line) {
  return Retrying([&] {
           file.ReadLn(line);
           return plat::IOResult();
         }) == 0;
}

bool EofRetrying(tk::SharedTextFile& file, bool& atEnd) {
  return Retrying([&] {
           atEnd = file.Eof();
           return plat::IOResult();
         }) == 0;
}

}  // namespace doorkit
