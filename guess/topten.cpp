#include "guess/topten.h"

#include <algorithm>

#include "doorkit/doorinfo.h"
#include "doorkit/sharedretry.h"
#include "platform/clock.h"
#include "platform/dos/dosfs.h"
#include "toolkit/text.h"
#include "toolkit/wholefile.h"

namespace guess {

namespace dos = platform::dos;

namespace {

constexpr int kNameWidth = 25;
constexpr size_t kPaddedName = 36;
constexpr size_t kMaxFileBytes = 64 * 1024;  // far more than ten lines; the rest is ignored
constexpr uint8_t kReadWriteDenyNone = 0x42;

// The file's bytes from its start, as far as kMaxFileBytes; false when a read fails.
bool ReadAll(int handle, std::string* bytes) {
  if (!dos::Seek(handle, 0, 0).ok()) return false;
  char buf[4096];
  while (bytes->size() < kMaxFileBytes) {
    const dos::Result<int32_t> n = dos::Read(handle, buf, sizeof buf);
    if (!n.ok()) return false;
    if (n.value == 0) break;
    bytes->append(buf, static_cast<size_t>(n.value));
  }
  return true;
}

// Writes the list whole in the place of the file: readers see the old list or the new one.
bool WriteWhole(std::string_view dosName, const std::string& bytes) {
  toolkit::WholeFileWrite whole(dosName);
  const dos::Result<int> out = dos::Create(whole.tempName(), 0);
  if (!out.ok()) return false;
  const bool written =
      dos::Write(out.value, bytes.data(), static_cast<uint16_t>(bytes.size())).value ==
      static_cast<int32_t>(bytes.size());
  const bool closed = dos::Close(out.value).ok();
  return written && closed && whole.Commit().ok();
}

}  // namespace

bool CreateListIfMissing(std::string_view dosName) {
  const dos::Result<int> h = dos::CreateNew(dosName, 0);
  if (h.ok()) return dos::Close(h.value).ok();
  // Made by another node a moment ago, or made here and opened by another node before this
  // handle could take its sharing mode: either way it is there now.
  return h.code == dos::kErrFileExists ||
         (h.code == dos::kErrAccessDenied && h.reason == dos::kHeldElsewhere);
}

void ClearAfterKilledSaves(std::string_view dosName) {
  dos::SweepTemporaries(dosName);
}

uint8_t ScoreOf(std::string_view text) {
  const std::string head = toolkit::Trim(text.substr(0, 3));
  const std::optional<int32_t> n = toolkit::ParseNumber(head);
  if (!n || *n < 0 || *n > kMaxScore) return kMaxScore;
  return static_cast<uint8_t>(*n);
}

std::string CleanLine(std::string_view line) {
  return doorkit::SafeName(line.substr(0, kEntryWidth));
}

TopTable PlaceholderTable() {
  TopTable t;
  for (TopEntry& e : t) e = TopEntry{std::string(kPlaceholder), 0};
  return t;
}

TopEntry MakeEntry(int tries, std::string_view userName) {
  std::string name = toolkit::UpperCaseText(doorkit::SafeName(userName.substr(0, kNameWidth)));
  std::string text = toolkit::IntToText(tries);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  text += " Tries";
  if (name.size() < kPaddedName) name.insert(0, kPaddedName - name.size(), '.');
  return TopEntry{text + name, static_cast<uint8_t>(std::clamp(tries, 0, kMaxScore))};
}

bool Qualifies(const TopTable& table, int tries) {
  if (tries < 0 || tries > kMaxScore) return false;
  return std::any_of(table.begin(), table.end(),
                     [&](const TopEntry& e) { return e.score > tries; });
}

void SortTable(TopTable& table) {
  std::stable_sort(table.begin(), table.end(),
                   [](const TopEntry& a, const TopEntry& b) { return a.score < b.score; });
}

TopTable ParseTopFile(std::string_view bytes) {
  TopTable t = PlaceholderTable();
  for (TopEntry& e : t) e.score = ScoreOf(e.text);
  if (const size_t eof = bytes.find('\x1A'); eof != std::string_view::npos)
    bytes = bytes.substr(0, eof);
  size_t pos = 0;
  for (int i = 0; i < kTopEntries && pos < bytes.size(); ++i) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    t[i].text = CleanLine(bytes.substr(pos, end - pos));
    t[i].score = ScoreOf(t[i].text);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return t;
}

std::string FormatTopFile(const TopTable& table) {
  std::string out;
  for (const TopEntry& e : table) out += e.text + "\r\n";
  return out;
}

SaveResult SaveEntry(std::string_view dosName, const TopEntry& entry) {
  platform::Clock& clock = platform::GetClock();
  const int64_t start = clock.MonotonicMs();
  const int64_t waitMs = doorkit::kRetrySeconds * int64_t{1000};
  auto waitLeft = [&] { return std::max<int64_t>(0, waitMs - (clock.MonotonicMs() - start)); };
  auto pause = [&] {
    if (waitLeft() == 0) return false;
    clock.SleepMs(std::min(doorkit::kRetryPauseMs, waitLeft()));
    return true;
  };
  for (;;) {
    const dos::Result<int> opened = dos::Open(dosName, kReadWriteDenyNone);
    if (opened.code == dos::kErrFileNotFound) {
      // Made only when still missing: a list another node saved a moment ago stays.
      if (!CreateListIfMissing(dosName)) return SaveResult::kFailed;
      continue;
    }
    if (!opened.ok()) {
      // Held by another program is waited for; a list that may only be read (its read-only
      // attribute, a read-only drive) is not written.
      if (opened.code != dos::kErrAccessDenied || opened.reason != dos::kHeldElsewhere)
        return SaveResult::kFailed;
      if (!pause()) return SaveResult::kBusy;
      continue;
    }
    const int h = opened.value;
    SaveResult result = SaveResult::kFailed;
    bool replacedMeanwhile = false;
    {
      // The list is held against other savers while it is read, merged and written.
      const dos::WriterTurn turn(h, waitLeft(), doorkit::kRetryPauseMs);
      std::string bytes;
      if (!turn.held()) {
        result =
            turn.status().code == dos::kErrLockViolation ? SaveResult::kBusy : SaveResult::kFailed;
      } else if (!dos::SameFile(h, dosName)) {
        replacedMeanwhile = true;  // another saver put a new list in place: take that one
      } else if (ReadAll(h, &bytes)) {
        TopTable table = ParseTopFile(bytes);
        SortTable(table);
        if (!Qualifies(table, entry.score)) {
          result = SaveResult::kNotQualified;  // better entries came in meanwhile
        } else {
          table[kTopEntries - 1] = entry;
          SortTable(table);
          if (WriteWhole(dosName, FormatTopFile(table))) result = SaveResult::kSaved;
        }
      }
    }
    dos::Close(h);
    if (!replacedMeanwhile) return result;
  }
}

}  // namespace guess
