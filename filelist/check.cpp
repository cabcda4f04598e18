// Checking a listing against the disk and purging the entries whose files are gone.
//
// The new listing is written under a temporary name beside the old one and takes its place when
// it is complete: a node that opens the listing meanwhile, or a check killed halfway, finds the
// old listing or the new one, never neither and never half.
#include <algorithm>
#include <string>

#include "filelist/lister.h"
#include "platform/console/console.h"
#include "platform/runtime.h"
#include "toolkit/lineeditor.h"
#include "toolkit/text.h"
#include "toolkit/wholefile.h"

namespace filelist {

// Reads the whole listing through an open handle; stops at an end-of-file mark as the text
// reader does (what stands behind it is not part of the listing).
bool ReadAll(int handle, std::string& out) {
  out.clear();
  char buf[32768];
  if (!platform::dos::Seek(handle, 0, 0)) return false;
  for (;;) {
    const platform::dos::Result<int32_t> got = platform::dos::Read(handle, buf, sizeof buf);
    if (!got) return false;
    if (got.value == 0) break;
    out.append(buf, static_cast<size_t>(got.value));
  }
  const size_t mark = out.find('\x1A');
  if (mark != std::string::npos) out.resize(mark);
  return true;
}

// Splits a text into lines as the text reader does (CR LF, a lone CR or a lone LF ends a line),
// but keeps every line whole, however long.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

namespace {

using platform::Con;

void Unable(ListerState& st) {
  if (st.unattended) return TellAreaFailure(st, "unable to check " + st.listingName);
  platform::Console& con = Con();
  con.GotoXY(1, 11);
  con.Write("Unable to perform file check! - Press any key to continue - ");
  con.Bell();
  toolkit::ReadLineKey();
  ShowStatusLine(st);
}

}  // namespace

bool IsEntryLine(std::string_view line) {
  if (line.size() < 26 || line[17] != ',') return false;
  const size_t hyphen = line.find('-', 23);
  return hyphen == 25;
}

bool HasRoomForCheck(ListerState& st) {
  platform::dos::SearchRec rec;
  if (!platform::dos::FindFirst(st.listingDir + st.listingName, 0x20, &rec)) return false;
  int drive = 0;
  if (st.listingDir.size() >= 2 && st.listingDir[1] == ':') drive = st.listingDir[0] - 'A' + 1;
  // The free space is the file services' 64-bit count; a 32-bit count would wrap on today's
  // disks and refuse (or offer) the check at random.
  const int64_t free = platform::dos::DiskFree(drive);
  return free >= 0 && free >= static_cast<int64_t>(rec.size);
}

void CheckListing(ListerState& st) {
  platform::Console& con = Con();
  toolkit::CloseQuietly(st.listingFile);
  const std::string listing = st.listingDir + st.listingName;
  // Read and write access with deny-none sharing: the listing must be replaceable (not on a
  // read-only medium, not held by a node that denies writing), and nodes keep reading it.
  const platform::dos::Result<int> opened = platform::dos::Open(listing, 0x42);
  if (!opened) return Unable(st);
  const int handle = opened.value;
  std::string text;
  const bool read = ReadAll(handle, text);
  if (!read) {
    platform::dos::Close(handle);
    return Unable(st);
  }

  const std::string areaPath = st.area.path();
  std::string kept;
  kept.reserve(text.size());
  bool lastKept = true;
  for (std::string_view line : SplitLines(text)) {
    bool keep = true;
    if (IsEntryLine(line)) {
      const std::string name = ListedName(line);
      con.GotoXY(1, 11);
      con.Write("Checking " + name + " ...");
      con.ClrEol();
      platform::dos::SearchRec rec;
      if (!platform::dos::FindFirst(areaPath + name, 0x20, &rec)) {
        if (st.unattended) {
          keep = !st.purge;
          if (keep)
            platform::TellAtEnd(AreaTag(st) + name + " not found (kept; --purge drops it)");
          else
            platform::ReportLine(AreaTag(st) + "purged " + name);
        } else {
          con.GotoXY(1, 11);
          con.Write(name + " not found! Purge from list? [y/n] ");
          keep = PromptKey(st, "NY") == 'N';
        }
      }
    }
    lastKept = keep;
    if (keep) {
      kept.append(line);
      kept.append("\r\n");
    }
  }

  // The BBS may have appended an entry meanwhile (an upload while the sysop answered): what was
  // added behind the text that was checked is kept as it came. A listing changed in any other
  // way is left alone.
  std::string now;
  if (!ReadAll(handle, now) || !now.starts_with(text)) {
    platform::dos::Close(handle);
    TellSysop(st, st.listingName + " changed during the check! - kept as it was - " +
                      "Press any key to continue - ");
    return;
  }
  if (now.size() > text.size()) {
    std::string_view added = std::string_view(now).substr(text.size());
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
      // The last line checked had no line end: the first added piece continues it.
      const size_t end = std::min(added.find_first_of("\r\n"), added.size());
      if (lastKept) {
        kept.resize(kept.size() - 2);
        kept.append(added.substr(0, end));
        kept.append("\r\n");
      }
      added.remove_prefix(end);
      if (added.starts_with("\r\n")) {
        added.remove_prefix(2);
      } else if (!added.empty()) {
        added.remove_prefix(1);
      }
    }
    for (std::string_view line : SplitLines(added)) {
      kept.append(line);
      kept.append("\r\n");
    }
  }

  // A check that drops nothing from a listing in its own form leaves the file as it is.
  if (kept == now) {
    platform::dos::Close(handle);
    return;
  }
  // The new listing appears whole in one host rename, also while nodes have the old one open,
  // or not at all.
  toolkit::WholeFileWrite whole(listing);
  const platform::dos::Result<int> out = platform::dos::Create(whole.tempName(), 0);
  bool ok = out.ok();
  for (size_t at = 0; ok && at < kept.size();) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(kept.size() - at, 32768));
    const platform::dos::Result<int32_t> wrote =
        platform::dos::Write(out.value, kept.data() + at, n);
    ok = wrote && wrote.value == n;
    at += n;
  }
  if (out) ok = platform::dos::Close(out.value).ok() && ok;
  platform::dos::Close(handle);
  if (!ok || !whole.Commit())
    TellSysop(st, "Unable to write the checked listing! - " + st.listingName +
                      " kept as it was - Press any key to continue - ");
}

}  // namespace filelist
