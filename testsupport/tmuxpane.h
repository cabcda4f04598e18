// A real terminal for the tests of whole programs: a tmux server of the test's own (its socket
// named after the test and the process) with one pane whose contents are read back.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

// What a shell command writes on its standard output.
std::string ShellOutput(const std::string& command);
// A text in single quotes for the shell: it reaches the command as it is.
std::string ShellQuoted(std::string_view text);
// A whole file ("" when it cannot be read).
std::string ReadText(const std::string& path);
bool HaveTmux();

struct PaneOptions {
  int cols = 80, rows = 25;
  std::string locale = "C.UTF-8";  // LC_ALL in the pane
};

class TmuxPane {
 public:
  // Starts the server and the pane, which runs command (a shell command line).
  TmuxPane(std::string_view name, const std::string& command, const PaneOptions& options = {});
  ~TmuxPane();  // kills the server and what runs in the pane
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // One tmux command on this server (its error output dropped); what it printed.
  std::string Tmux(const std::string& args) const;
  // The pane's text, with attributes as escape sequences when asked.
  std::string Screen(bool attrs = false) const;
  // Row n (from 1) of the pane, "" when there is none.
  std::string Row(int n) const;
  // Keys by tmux's names ("Enter", "S-F1", "a b"), or a text typed as it is.
  void Keys(const std::string& keys) const;
  void Literal(const std::string& text) const;

  // The patience of the waits: generous, the machine may be busy.
  static constexpr std::chrono::seconds kPatience{20};
  // Waits until the condition holds; its last answer.
  bool WaitFor(const std::function<bool()>& ok) const;
  bool WaitForText(const std::string& text) const;

 private:
  std::string socket_;
};

}  // namespace testsupport
