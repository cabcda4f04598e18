// The start-up floor: a C++ program linked with the libraries the editors link (ncursesw and its
// terminfo library, libstdc++) that writes one line and ends.
#include <curses.h>

#include <iostream>

int main() {
  // One call into the library keeps it linked and loaded, as the editors have it.
  std::cout << "hello " << (curses_version() != nullptr) << '\n';
  return 0;
}
