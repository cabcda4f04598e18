#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dosfs.h"
#include "platform/runtime.h"

namespace plat {

int RunMain(const std::function<void()>& body) {
  std::string why;
  const char* drives = std::getenv("TWDRIVES");
  if (!dos::ConfigureDrives(drives ? drives : "", &why)) {
    std::fprintf(stderr, "TWDRIVES: %s\n", why.c_str());
    return 1;
  }
  std::unique_ptr<ConsoleBackend> backend;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    backend = MakeTerminalBackend(&why);
    if (!backend) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
  } else {
    backend = MakeStreamBackend(STDIN_FILENO, STDOUT_FILENO);
  }
  Console console(std::move(backend));
  SetConsole(&console);
  const int code = RunProgram(body);
  console.Flush();
  console.Backend().Shutdown();
  SetConsole(nullptr);
  return code;
}

}  // namespace plat
