#include "doorkit/doorconsole.h"

#include <algorithm>

#include "doorkit/serialport.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

constexpr int kPageLines = 23;
constexpr int32_t kWarnSeconds = 120;
constexpr int32_t kLogOffSeconds = 180;
constexpr int64_t kGiveUpMs = 10000;  // a character the driver does not take in 10 s is dropped
constexpr size_t kMaxHeldKeys = 64;   // keys typed ahead while text is written
constexpr uint8_t kCtrlK = 11;
constexpr uint8_t kShiftF9 = platform::key::kShiftF1 + 8;
constexpr uint8_t kModemEscape = 0x01;  // the node's modem string sets the escape character to 1

uint8_t UpKey(uint8_t k) {
  return static_cast<uint8_t>(toolkit::UpCase(static_cast<char>(k)));
}

}  // namespace

int32_t ElapsedSeconds(int32_t start) {
  int32_t d = platform::SecondsOfDay() - start;
  if (d < 0) d += 86400;
  return d;
}

int64_t MsUntilElapsed(int32_t start, int32_t limit) {
  const int32_t el = ElapsedSeconds(start);
  if (el >= limit) return 0;
  const int64_t intoSecond = platform::GetClock().Now().hundredths * 10;
  return static_cast<int64_t>(limit - el - 1) * 1000 + (1000 - intoSecond);
}

bool DoorConsole::CharAvailable() {
  return remote() && doorkit::CharAvailable(info_.commPort);
}

uint8_t DoorConsole::ReadRemoteChar() {
  uint8_t b = 0;
  if (CharAvailable()) GetChar(info_.commPort, b);
  return b;
}

bool DoorConsole::TakeKey(Key& key) {
  if (!held_.empty()) {
    key = held_.front();
    held_.pop_front();
    return true;
  }
  platform::Console& con = platform::Con();
  if (con.KeyPressed()) {
    key = Key{true, con.ReadKey(), 0};
    if (key.code == 0) key.scan = con.ReadKey();
    return true;
  }
  if (CharAvailable()) {
    key = Key{false, ReadRemoteChar(), 0};
    return true;
  }
  return false;
}

bool DoorConsole::KeyWaiting() {
  return !held_.empty() || platform::Con().KeyPressed() || CharAvailable();
}

void DoorConsole::WaitForInput(int64_t ms) {
  if (!held_.empty() || CharAvailable()) return;
  // What the door wrote (the echo of the key just typed) reaches the caller now, not when the
  // line would next have sent a batch.
  if (remote()) platform::serial::ProgramWaitsForInput();
  platform::Con().WaitForKey(ms);  // a received byte or a modem line change ends it too
}

void DoorConsole::WaitForLine(int64_t ms) {
  platform::serial::WaitForInterrupt(ms);
}

void DoorConsole::CheckAbort() {
  // With the keys held aside full, the rest wait where they are (the receive buffer, the
  // keyboard) and are read in their turn: a key typed ahead is never thrown away.
  if (held_.size() >= kMaxHeldKeys) return;
  Key key{};
  platform::Console& con = platform::Con();
  if (CharAvailable()) {
    key = Key{false, ReadRemoteChar(), 0};
  } else if (con.KeyPressed()) {
    key = Key{true, con.ReadKey(), 0};
    if (key.code == 0) key.scan = con.ReadKey();
  } else {
    return;
  }
  const bool abortKey = key.code == platform::key::kCtrlC || key.code == kCtrlK || key.code == ' ';
  if (abortKey) {
    stopOutput_ = true;
  } else {
    held_.push_back(key);  // typed ahead: it is the answer to what is being written
  }
}

void DoorConsole::CheckCarrier() {
  if (remote() && !CarrierDetect(info_.commPort)) platform::Halt(kExitNormal);
}

void DoorConsole::FlushInput() {
  held_.clear();
  platform::Console& con = platform::Con();
  while (con.KeyPressed()) con.ReadKey();
  if (remote()) FlushReceive(info_.commPort);
}

void DoorConsole::Mirror(uint8_t ch) {
  if (ch == '\r') {
    lineMirror_.clear();
  } else if (ch == '\n') {
    // The line since the last line end: repeating it must not start a line of its own.
  } else if (ch == '\b') {
    // The line as the caller sees it: a backspace takes back the character before it.
    if (!lineMirror_.empty()) lineMirror_.pop_back();
  } else if (lineMirror_.size() < toolkit::kMaxText) {
    lineMirror_.push_back(static_cast<char>(ch));
  }
}

void DoorConsole::RemoteWriteChar(uint8_t ch) {
  platform::Clock& clock = platform::GetClock();
  const int64_t start = clock.MonotonicMs();
  // PutChar itself waits up to a second for room, asleep until the transmitter is free; one that
  // fails at once has no port to send to.
  for (;;) {
    const int64_t tried = clock.MonotonicMs();
    if (PutChar(info_.commPort, ch)) return;
    CheckCarrier();
    const int64_t now = clock.MonotonicMs();
    if (now == tried || now - start > kGiveUpMs) return;
  }
}

void DoorConsole::Write(std::string_view s) {
  CheckAbort();
  for (char c : s) {
    const auto ch = static_cast<uint8_t>(c);
    if (stopOutput_) {
      Mirror(ch);  // followed still, so that the line can be shown again at the next key wait
      continue;
    }
    if (remote()) {
      CheckCarrier();
      RemoteWriteChar(ch);
    }
    ansi_.Feed(ch);
    Mirror(ch);
    if (ch == '\n' && ++lineCount_ >= kPageLines) {
      lineCount_ = 0;
      if (pagerOn_ && !nonstop_) MorePrompt();
    }
  }
}

void DoorConsole::WriteLn(std::string_view s) {
  std::string line(s);
  line += "\r\n";
  Write(line);
}

void DoorConsole::MorePrompt() {
  FlushInput();
  Write(kMorePrompt);
  uint8_t k = 0;
  do {
    k = UpKey(GetKey());
  } while (k != 'S' && k != 'N' && k != '\r' && k != ' ');
  Write(" \b\r");
  Write(std::string(kMorePrompt.size(), ' '));
  Write("\r");
  if (k == 'S') stopOutput_ = true;
  if (k == 'N') nonstop_ = true;
}

uint8_t DoorConsole::GetKey() {
  // The door asks the caller something: stopped output resumes with the line being asked.
  nonstop_ = false;
  if (stopOutput_) {
    stopOutput_ = false;
    const std::string line = lineMirror_;
    Write("\r\n");
    Write(line);
  }
  const int32_t start = platform::SecondsOfDay();
  bool warned = false;
  for (;;) {
    Key key{};
    if (TakeKey(key)) {
      if (key.local && key.code == platform::key::kExtended) {
        if (key.scan == platform::key::kShiftF1) {
          if (remote()) {
            NewLine();
            NewLine();
            WriteLn("Your Sysop is returning you to TARNWICK!");
          }
          platform::Halt(kExitToBbs);
        }
        if (key.scan == kShiftF9 && remote()) {
          NewLine();
          HangUp();
        }
      }
      return key.code;
    }
    const int32_t elapsed = ElapsedSeconds(start);
    if (elapsed >= kWarnSeconds && !warned) {
      CheckCarrier();
      const std::string line = lineMirror_;
      warned = true;
      NewLine();
      WriteLn("You have another minute to do");
      WriteLn("something or you will be logged off!");
      Write(line);
    }
    if (elapsed >= kLogOffSeconds) {
      CheckCarrier();
      NewLine();
      if (!remote()) platform::Halt(kExitToBbs);
      HangUp();  // ends the door, whether the carrier drops or not
    }
    CheckCarrier();
    WaitForInput(MsUntilElapsed(start, warned ? kLogOffSeconds : kWarnSeconds));
  }
}

void DoorConsole::SendRaw(std::string_view s) {
  platform::Clock& clock = platform::GetClock();
  for (char c : s) {
    const int64_t start = clock.MonotonicMs();
    for (;;) {
      const int64_t tried = clock.MonotonicMs();
      if (PutChar(info_.commPort, static_cast<uint8_t>(c))) break;
      const int64_t now = clock.MonotonicMs();
      if (now == tried || now - start > kGiveUpMs) break;
    }
  }
}

void DoorConsole::SendRawLine(std::string_view s) {
  std::string line(s);
  line += '\r';
  SendRaw(line);
}

void DoorConsole::WaitSeconds(double seconds) {
  const int32_t start = platform::SecondsOfDay();
  while (ElapsedSeconds(start) < seconds) {
    const int32_t whole = ElapsedSeconds(start) + 1;
    platform::Con().Delay(MsUntilElapsed(start, whole));
  }
}

void DoorConsole::HangUp() {
  const uint16_t port = info_.commPort;
  platform::Clock& clock = platform::GetClock();
  const int64_t drainStart = clock.MonotonicMs();
  while (!TransmitEmpty(port) && clock.MonotonicMs() - drainStart < kGiveUpMs) WaitForLine(100);
  SetReceiveFlow(port, false);
  for (int attempt = 0; attempt < 2 && CarrierDetect(port); ++attempt) {
    WaitSeconds(2.0);  // guard time before the escape
    FlushReceive(port);
    SendRaw(std::string(3, static_cast<char>(kModemEscape)));
    const int64_t asked = clock.MonotonicMs();
    for (;;) {
      if (ReadRemoteChar() == '0') break;
      const int64_t left = 2000 - (clock.MonotonicMs() - asked);
      if (left <= 0) break;
      WaitForLine(std::min<int64_t>(left, 800));
    }
    SendRawLine("ATH");
    WaitSeconds(0.3);
  }
  // No modem took the line down (a caller on a pseudo-terminal, a modem that does not answer):
  // the door ends rather than send the escape to the caller for ever.
  platform::Halt(kExitNormal);
}

void DoorConsole::ShowStatusLine() {
  platform::Console& con = platform::Con();
  con.TextBackground(1);
  const int col = con.WhereX(), row = con.WhereY();
  con.Window(1, 25, 80, 25);
  con.TextColor(15);
  con.ClrScr();
  toolkit::WriteAt(1, 1, "User:");
  toolkit::WriteAt(40, 1, "Security:");
  toolkit::WriteAt(60, 1, "Baud:");
  con.TextColor(HasGraphicsAdapter() ? 14 : 7);
  toolkit::WriteAt(7, 1, info_.userName);
  toolkit::WriteAt(50, 1, toolkit::IntToText(info_.securityLevel));
  toolkit::WriteAt(66, 1, remote() ? toolkit::IntToText(info_.callerBaud) : "N/A");
  con.Window(1, 1, 80, 24);
  con.GotoXY(col, row - 1);
  if (!info_.callerAnsi) con.TextColor(7);
  con.TextBackground(0);
}

bool DoorConsole::HasGraphicsAdapter() const {
  return !platform::Con().Backend().Monochrome();
}

}  // namespace doorkit
