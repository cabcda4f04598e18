// The paced writer: sends BYTES bytes to standard output at RATE bits per second (10 bits a
// byte), in one write every 4 ms of what the line has carried meanwhile; sleeps in between.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const long bytes = argc > 1 ? std::atol(argv[1]) : 11520;
  const long rate = argc > 2 ? std::atol(argv[2]) : 115200;
  const std::string text(static_cast<size_t>(bytes), 'x');
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  long sent = 0;
  for (long tick = 1; sent < bytes; ++tick) {
    timespec at = start;
    at.tv_nsec += tick * 4000000L;
    at.tv_sec += at.tv_nsec / 1000000000L;
    at.tv_nsec %= 1000000000L;
    const long due = std::min(bytes, tick * 4 * rate / 10 / 1000);
    if (due > sent) {
      const ssize_t n = write(1, text.data() + sent, static_cast<size_t>(due - sent));
      if (n <= 0) return 1;
      sent += n;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
  }
  return 0;
}
