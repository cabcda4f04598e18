// The door's line floor: writes one byte to the caller on standard output at once, then echoes
// every byte it reads from standard input until the input ends.
#include <unistd.h>

int main() {
  char c = '*';
  if (write(1, &c, 1) != 1) return 1;
  while (read(0, &c, 1) == 1) {
    if (write(1, &c, 1) != 1) return 1;
  }
  return 0;
}
