#include "platform/runtime.h"

#include <cstdio>
#include <vector>

#include "platform/console/console.h"
#include "platform/cp437.h"

namespace platform {
namespace {

struct HaltSignal {
  int code;
};

std::vector<ExitProc> g_exitProcs;
int g_inOutRes = 0;
int g_depth = 0;
IoFailure g_ioFailure;
std::vector<std::string> g_endLines;

}  // namespace

void AddExitProc(ExitProc proc) {
  g_exitProcs.push_back(std::move(proc));
}

void Halt(int code) {
  throw HaltSignal{code};
}

std::string ShownOutsideText(std::string_view text, size_t maxBytes) {
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  bool cut = false;
  if (text.size() > maxBytes) {
    size_t end = maxBytes;
    while (end > 0 && continuation(text[end])) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return cut ? shown + "..." : shown;
}

// The line goes to a terminal: the DOS path in code page 437 is shown as its glyphs, and a host
// name as ShownOutsideText shows it.
std::string IoFailure::Text() const {
  std::string text = action + " " + Cp437ToUtf8(dosPath);
  if (!hostPath.empty()) text += " (" + ShownOutsideText(hostPath) + ")";
  return text + ": " + reason;
}

const IoFailure& LastIoFailure() {
  return g_ioFailure;
}

void SetIoFailure(IoFailure failure) {
  g_ioFailure = std::move(failure);
}

void TellAtEnd(std::string line) {
  g_endLines.push_back(std::move(line));
}

void TellIoFailure() {
  if (g_ioFailure.code != 0) TellAtEnd("error " + g_ioFailure.Text());
}

std::vector<std::string> TakeEndLines() {
  std::vector<std::string> lines;
  lines.swap(g_endLines);
  return lines;
}

void TellRuntimeError(int code) {
  if (g_ioFailure.code == code)
    TellAtEnd("Runtime error " + std::to_string(code) + " " + g_ioFailure.Text());
}

void RunError(int code) {
  TellRuntimeError(code);
  Console& con = Con();
  if (con.WhereX() != 1) con.WriteLn();
  con.WriteLn("Runtime error " + std::to_string(code));
  Halt(code);
}

int IOResult() {
  const int r = g_inOutRes;
  g_inOutRes = 0;
  return r;
}
void SetInOutRes(int code) {
  g_inOutRes = code;
}
int PeekInOutRes() {
  return g_inOutRes;
}
void CheckIo() {
  if (g_inOutRes != 0) {
    const int code = g_inOutRes;
    g_inOutRes = 0;
    RunError(code);
  }
}

bool InProgram() {
  return g_depth > 0;
}

int RunProgram(const std::function<void()>& body) {
  std::vector<ExitProc> outer;
  outer.swap(g_exitProcs);
  g_inOutRes = 0;
  g_ioFailure = IoFailure{};
  g_endLines.clear();
  ++g_depth;
  int code = 0;
  try {
    body();
  } catch (const HaltSignal& h) {
    code = h.code;
  }
  // Exit procedures run newest first; one that halts ends its own run and the chain goes on.
  while (!g_exitProcs.empty()) {
    ExitProc proc = std::move(g_exitProcs.back());
    g_exitProcs.pop_back();
    try {
      proc();
    } catch (const HaltSignal& h) {
      code = h.code;
    }
  }
  Con().Flush();
  --g_depth;
  g_exitProcs.swap(outer);
  return code;
}

}  // namespace platform
