// From a COM setting to the line device behind the UART, and where line messages go.
#include <cstdlib>
#include <mutex>

#include "platform/console/console.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"

namespace platform::serial {
namespace {

std::mutex g_noticeMutex;
std::function<void(const std::string&)> g_notice;

}  // namespace

void SetLineNotice(std::function<void(const std::string&)> notice) {
  std::lock_guard<std::mutex> lk(g_noticeMutex);
  g_notice = std::move(notice);
}

void LineNotice(const std::string& text) {
  std::function<void(const std::string&)> notice;
  {
    std::lock_guard<std::mutex> lk(g_noticeMutex);
    notice = g_notice;
  }
  if (notice) {
    notice(text);
    return;
  }
  Console& con = Con();
  con.WriteLn(text);
  con.Flush();
}

bool CallerOnStandardIo() {
  for (int com = 1; com <= 4; ++com) {
    const char* env = std::getenv(("TWCOM" + std::to_string(com)).c_str());
    if (!env) continue;
    const LineSpec spec = ParseLineSetting(env);
    if (spec.kind == LineSpec::Kind::kStdio) return true;
    if (spec.kind == LineSpec::Kind::kFd && (spec.fd == 0 || spec.fd == 1)) return true;
  }
  return false;
}

std::shared_ptr<LineDevice> OpenLine(const std::string& setting) {
  const LineSpec spec = ParseLineSetting(setting);
  std::string problem;
  std::shared_ptr<LineDevice> line;
  switch (spec.kind) {
    case LineSpec::Kind::kNone:
      return nullptr;
    case LineSpec::Kind::kBad:
      problem = spec.error;
      break;
    case LineSpec::Kind::kDevice:
    case LineSpec::Kind::kPty:
      // A missing serial device is the usual "UART not responding", without a note.
      return OpenHostLine(setting);
    case LineSpec::Kind::kStdio:
      line = OpenStdioLine(spec.telnet, &problem);
      break;
    case LineSpec::Kind::kFd:
      line = OpenFdLine(spec.fd, spec.telnet, &problem);
      break;
    case LineSpec::Kind::kListen:
      line = OpenListenLine(spec, &problem);
      break;
  }
  if (!line && !problem.empty()) LineNotice("Line " + setting + ": " + problem);
  return line;
}

}  // namespace platform::serial
