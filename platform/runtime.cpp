#include "platform/runtime.h"

#include <cstdio>
#include <vector>

#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/runtimestate.h"

namespace platform {
namespace {

struct HaltSignal {
  int code;
};

// The exit code of a break, as DOS gives it.
constexpr int kBreakExitCode = 255;

detail::RunTimeState g_runTime;

detail::RunTimeState& R() {
  return g_runTime;
}

}  // namespace

detail::RunTimeState& detail::RunTime() {
  return g_runTime;
}

void AddExitProc(ExitProc proc) {
  R().exitProcs.push_back(std::move(proc));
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
  return R().ioFailure;
}

void SetIoFailure(IoFailure failure) {
  R().ioFailure = std::move(failure);
}

void TellAtEnd(std::string line) {
  R().endLines.push_back(std::move(line));
}

void TellIoFailure() {
  if (R().ioFailure.code != 0) TellAtEnd("error " + R().ioFailure.Text());
}

std::vector<std::string> TakeEndLines() {
  std::vector<std::string> lines;
  lines.swap(R().endLines);
  return lines;
}

void ReportLine(std::string line) {
  if (R().reportSink)
    R().reportSink(line);
  else
    R().reportLines.push_back(std::move(line));
}

std::vector<std::string> TakeReportLines() {
  std::vector<std::string> lines;
  lines.swap(R().reportLines);
  return lines;
}

void SetReportSink(std::function<void(const std::string&)> sink) {
  R().reportSink = std::move(sink);
}

void TellRuntimeError(int code) {
  if (R().ioFailure.code == code)
    TellAtEnd("Runtime error " + std::to_string(code) + " " + R().ioFailure.Text());
}

void RunError(int code) {
  TellRuntimeError(code);
  Console& con = Con();
  if (con.WhereX() != 1) con.WriteLn();
  con.WriteLn("Runtime error " + std::to_string(code));
  Halt(code);
}

int IOResult() {
  const int r = R().inOutRes;
  R().inOutRes = 0;
  return r;
}
void SetInOutRes(int code) {
  R().inOutRes = code;
}
int PeekInOutRes() {
  return R().inOutRes;
}
void CheckIo() {
  if (R().inOutRes != 0) {
    const int code = R().inOutRes;
    R().inOutRes = 0;
    RunError(code);
  }
}

bool InProgram() {
  return R().depth > 0;
}

int RunProgram(const std::function<void()>& body) {
  std::vector<ExitProc> outer;
  outer.swap(R().exitProcs);
  R().inOutRes = 0;
  R().ioFailure = IoFailure{};
  R().endLines.clear();
  R().reportLines.clear();
  R().fileMode = 2;
  // A break, and a program that keeps asking for keys after its input ended, end the run.
  Con().SetEndHandler([](ConsoleEnd end) {
    if (end == ConsoleEnd::kInputEnded)
      TellAtEnd("input ended while the program still asked for keys");
    Halt(kBreakExitCode);
  });
  ++R().depth;
  int code = 0;
  try {
    body();
  } catch (const HaltSignal& h) {
    code = h.code;
  }
  // Exit procedures run newest first; one that halts ends its own run and the chain goes on.
  while (!R().exitProcs.empty()) {
    ExitProc proc = std::move(R().exitProcs.back());
    R().exitProcs.pop_back();
    try {
      proc();
    } catch (const HaltSignal& h) {
      code = h.code;
    }
  }
  Con().Flush();
  --R().depth;
  R().exitProcs.swap(outer);
  return code;
}

}  // namespace platform
