// The door console: every text goes to the caller (through the serial driver) and to the sysop's
// screen, every key comes from either. Around that it watches the carrier, warns and logs off an
// idle caller, lets the sysop send the caller back or hang up, pages long output on request and
// keeps the caller's status line on row 25 of the local screen.
//
// Every wait blocks in the OS on the keyboard and the line together: the serial driver wakes the
// console's key wait for each received byte and each modem line change.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "doorkit/ansiscreen.h"
#include "doorkit/doorinfo.h"

namespace doorkit {

// Exit codes of a door.
constexpr int kExitNormal = 0;  // normal end, failed port, lost carrier, hang-up
constexpr int kExitToBbs = 1;   // the sysop's return key, local time-out, missing file

constexpr std::string_view kMorePrompt = "More - <S>top, <N>onstop, < ENTER > to continue? ";

class DoorConsole {
 public:
  // The console serves the caller described by info (its port, its mode), which start-up fills.
  explicit DoorConsole(const DoorInfo& info) : info_(info) {}

  void Write(std::string_view s);
  void WriteLn(std::string_view s);
  void NewLine() { WriteLn({}); }

  // The next key from the local keyboard or the caller (0 for a local extended key), with the
  // sysop's keys, the idle warning at 120 seconds and the log-off at 180.
  uint8_t GetKey();
  // True when a key waits, local or remote, without taking it.
  bool KeyWaiting();
  // A received byte waits on the caller's port.
  bool CharAvailable();
  // The next received byte, or 0 when none waits.
  uint8_t ReadRemoteChar();
  // Takes a key that waits: Ctrl-C, Ctrl-K and space stop the output; other keys stay for the
  // next read.
  void CheckAbort();
  // Ends the door with 0 when the caller's carrier is gone (never in a local run).
  void CheckCarrier();
  // Drops pending keys and received bytes.
  void FlushInput();
  // Bytes to the modem only.
  void SendRaw(std::string_view s);
  void SendRawLine(std::string_view s);
  // Until that many whole seconds of the clock have passed (0.3 lasts to the next second mark).
  void WaitSeconds(double seconds);
  // Escape to the modem's command mode and "ATH"; ends the door with 0 when the carrier stays.
  void HangUp();
  void ShowStatusLine();
  bool HasGraphicsAdapter() const;
  // Waits until a key or a received byte waits, or ms milliseconds pass (negative: no limit).
  void WaitForInput(int64_t ms);

  bool remote() const { return !info_.localMode; }
  bool stopOutput() const { return stopOutput_; }
  bool pagerOn() const { return pagerOn_; }
  void SetPager(bool on) { pagerOn_ = on; }
  int lineCount() const { return lineCount_; }
  const std::string& lineMirror() const { return lineMirror_; }

 private:
  struct Key {
    bool local;
    uint8_t code;
    uint8_t scan;  // of a local extended key (code 0)
  };
  bool TakeKey(Key& key);
  void RemoteWriteChar(uint8_t ch);
  void Mirror(uint8_t ch);
  void MorePrompt();
  void WaitForLine(int64_t ms);

  const DoorInfo& info_;
  AnsiScreen ansi_;
  bool stopOutput_ = false;
  bool pagerOn_ = false;
  bool nonstop_ = false;  // N at the More prompt: no more pages until the next key wait
  int lineCount_ = 0;
  std::string lineMirror_;
  std::deque<Key> held_;  // keys CheckAbort took that were not abort keys
};

// Seconds since start (a SecondsOfDay value), counting across midnight.
int32_t ElapsedSeconds(int32_t start);
// Milliseconds until limit whole seconds have passed since start (0 when they have).
int64_t MsUntilElapsed(int32_t start, int32_t limit);

}  // namespace doorkit
