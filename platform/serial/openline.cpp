// From a COM setting to the line device behind the UART, and where line messages go.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/console/console.h"
#include "platform/serial/linedevice.h"
#include "platform/serial/lines.h"
#include "platform/serial/machine.h"

namespace platform::serial {
namespace {

// Guards g_notice, which SetLineNotice may replace while another thread is in LineNotice.
std::mutex g_noticeMutex;
std::function<void(const std::string&)> g_notice;

}  // namespace

// An empty function sends later messages to the console again.
void SetLineNotice(std::function<void(const std::string&)> notice) {
  std::lock_guard<std::mutex> lk(g_noticeMutex);
  g_notice = std::move(notice);
}

// Copies the handler under the lock and calls it after the lock is gone, so a handler may itself
// call SetLineNotice or LineNotice without deadlocking on g_noticeMutex.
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

bool CharsetIsUtf8() {
  const char* charset = std::getenv("TWCHARSET");
  if (!charset) return false;
  std::string v = charset;
  // The cast to unsigned char matters: tolower is undefined for negative char values other than
  // EOF.
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v == "utf8" || v == "utf-8";
}

std::atomic<bool> g_socketIsLine{false};

void TakeSocketOnStandardIo(bool on) {
  g_socketIsLine = on;
}

// For COM2 this reads TWCOM2. A variable that is set but empty still returns here, so it also
// keeps the socket on standard input from being chosen.
std::string UnsetLineSetting(int com) {
  if (const char* env = std::getenv(("TWCOM" + std::to_string(com)).c_str())) return env;
  if (g_socketIsLine && StartedWithSocket(STDIN_FILENO)) return "stdio,telnet";
  return {};
}

std::string CurrentLineSetting(int com) {
  const std::string set = LineSetting(com);
  return set.empty() ? UnsetLineSetting(com) : set;
}

// Judges by the parsed setting alone and opens nothing; fd 0 and fd 1 count as standard I/O as
// well.
bool LineOnStandardIo(int com) {
  const LineChoice choice = ParseLineSetting(CurrentLineSetting(com));
  return choice.kind == LineChoice::Kind::kStdio ||
         (choice.kind == LineChoice::Kind::kFd && (choice.fd == 0 || choice.fd == 1));
}

bool CallerOnStandardIo() {
  for (int com = 1; com <= 4; ++com)
    if (LineOnStandardIo(com)) return true;
  return false;
}

// Each case leaves either a line, or no line and perhaps a reason in problem. The host device case
// sets no reason, so its failure stays silent. Only kNone returns early, past the UTF-8 wrapping.
std::shared_ptr<LineDevice> OpenLine(const std::string& setting) {
  const LineChoice choice = ParseLineSetting(setting);
  std::string problem;
  std::shared_ptr<LineDevice> line;
  switch (choice.kind) {
    case LineChoice::Kind::kNone:
      return nullptr;
    case LineChoice::Kind::kBad:
      problem = choice.error;
      break;
    case LineChoice::Kind::kDevice:
    case LineChoice::Kind::kPty:
      // A missing serial device is the usual "UART not responding", without a note.
      line = OpenHostLine(choice.utf8 ? WithoutUtf8Option(setting) : setting);
      break;
    case LineChoice::Kind::kStdio:
      line = OpenStdioLine(choice.telnet, &problem);
      break;
    case LineChoice::Kind::kFd:
      line = OpenFdLine(choice.fd, choice.telnet, &problem);
      break;
    case LineChoice::Kind::kListen:
      line = OpenListenLine(choice, &problem);
      break;
  }
  if (!line && !problem.empty()) LineNotice("Line " + setting + ": " + problem);
  // Every line may turn to UTF-8: by its setting, by TWCHARSET=utf8, or (telnet) by the
  // caller's CHARSET.
  return MakeUtf8Line(line, choice.utf8 || CharsetIsUtf8());
}

}  // namespace platform::serial
