/*
 * Records the screen around a headless backend. Present keeps a copy of the latest screen, and
 * ReadInput files that copy for each input byte taken, so a shot shows what the program had
 * displayed before it got the key.
 */
#include "testsupport/screenshots.h"

#include <algorithm>
#include <memory>

#include "platform/cp437.h"

namespace testsupport {

std::string Shot::Text(int col, int row, int count) const {
  std::string s;
  // Stops at the last column, so the text may be shorter than count but never runs into the next
  // row.
  for (int c = col; c < col + count && c <= platform::kScreenCols; ++c)
    s += static_cast<char>(Char(c, row));
  return s;
}

std::string Shot::Row(int row) const {
  std::string s = Text(1, row, platform::kScreenCols);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return platform::Cp437ToUtf8(s);
}

bool Shot::Contains(std::string_view utf8) const {
  for (int r = 1; r <= platform::kScreenRows; ++r)
    if (platform::Cp437ToUtf8(Text(1, r, platform::kScreenCols)).find(utf8) != std::string::npos)
      return true;
  return false;
}

void ShotBackend::Present(const uint8_t* cells, int col, int row) {
  std::copy_n(cells, platform::kScreenBytes, last_.cells.begin());
  last_.col = col;
  last_.row = row;
  inner_.Present(cells, col, row);
  if (whenAction_) {
    std::string chars;
    // Every second byte is a character, the others are attributes. Rows are joined without a
    // break, so a match may span two rows.
    for (int i = 0; i < platform::kScreenBytes; i += 2) chars += static_cast<char>(cells[i]);
    if (chars.find(whenText_) != std::string::npos) {
      // Emptied before the call, so the action can set up another one, and a screen presented from
      // within it does not start it again.
      auto action = std::move(whenAction_);
      whenAction_ = nullptr;
      action();
    }
  }
}

bool ShotBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  if (!inner_.Pending() && !captured_) {
    atEnd_ = last_;
    captured_ = true;
  }
  const size_t before = out.size();
  const bool got = inner_.ReadInput(timeoutMs, out);
  // Bytes already in out are skipped; a read that brings two adds two equal shots.
  for (size_t i = before; i < out.size(); ++i) {
    shots_.push_back(last_);
    if (onKey_) onKey_(shots_.size() - 1);
  }
  return got;
}

ShotConsole::ShotConsole()
    : backend_(new ShotBackend), console_(std::unique_ptr<platform::ConsoleBackend>(backend_)) {
  platform::SetConsole(&console_);
}

ShotConsole::~ShotConsole() {
  platform::SetConsole(nullptr);
}

}  // namespace testsupport
