/*
 * Drives a private tmux server through shell command lines. The constructor picks a socket name
 * and starts the server; each later call, whether it types keys or captures the screen, goes
 * through Tmux(), which names that socket again. The pane reports nothing by itself, so waiting
 * means testing a condition again and again until it holds or the time is up.
 */
#include "testsupport/tmuxpane.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and opens the string again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxPane::TmuxPane(std::string_view name, const std::string& command, const PaneOptions& options) {
  static int serial = 0;
  // The process id keeps parallel test processes apart, the serial the panes within one process.
  socket_ = std::string(name) + std::to_string(getpid()) + "_" + std::to_string(++serial);
  Tmux("-f /dev/null new-session -d -x " + std::to_string(options.cols) + " -y " +
       std::to_string(options.rows) + " -e LC_ALL=" + options.locale + " " + ShellQuoted(command));
}

TmuxPane::~TmuxPane() {
  Tmux("kill-server");
}

std::string TmuxPane::Tmux(const std::string& args) const {
  return ShellOutput("tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
}

std::string TmuxPane::Screen(bool attrs) const {
  return Tmux(std::string("capture-pane -p") + (attrs ? " -e" : ""));
}

std::string TmuxPane::Row(int n) const {
  std::istringstream in(Screen());
  std::string line;
  for (int i = 1; std::getline(in, line); ++i)
    if (i == n) return line;
  return "";
}

void TmuxPane::Keys(const std::string& keys) const {
  Tmux("send-keys " + keys);
}

void TmuxPane::Literal(const std::string& text) const {
  // With -l tmux types "Enter" as five letters instead of pressing the key.
  Tmux("send-keys -l " + ShellQuoted(text));
}

bool TmuxPane::WaitFor(const std::function<bool()>& ok) const {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // The condition may have come true during the last sleep.
  return ok();
}

bool TmuxPane::WaitForText(const std::string& text) const {
  return WaitFor([&] { return Screen().find(text) != std::string::npos; });
}

}  // namespace testsupport
