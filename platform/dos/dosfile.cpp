#include "platform/dos/dosfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "platform/runtimestate.h"

namespace platform {

namespace {

// A failure of the run-time's own (a read past the end, a full disk, ...), or success for 0:
// its reason is told by its number.
dos::Status RunTimeError(int code) {
  return dos::Status{static_cast<uint16_t>(code), {}};
}

// A null result makes NoteIoFailure look for the reason elsewhere.
const char* RunTimeMeaning(int code) {
  switch (code) {
    case kErrDiskRead:
      return "the file ends before the data";
    case kErrDiskWrite:
      return "the disk is full";
    case kErrFileNotAssigned:
      return "no file name given";
    case kErrFileNotOpen:
      return "the file is not open";
    case kErrNotOpenForInput:
      return "the file is not open for reading";
    case kErrNotOpenForOutput:
      return "the file is not open for writing";
    default:
      return nullptr;
  }
}

// Sets the I/O result of an operation on the named file, keeping what failed for the messages.
// An operation that succeeds where the same one on the same file failed before (an open tried
// again) takes that failure back.
void Report(const dos::Status& status, const char* action, std::string_view name) {
  SetInOutRes(status.code);
  if (!status.ok()) {
    NoteIoFailure(status.code, action, name, status.reason);
    return;
  }
  const IoFailure& last = LastIoFailure();
  if (last.code != 0 && last.action == action && last.name == name) SetIoFailure(IoFailure{});
}

// Whole DOS paths of files written under another name, and the DOS and host path they are
// named by in messages.
std::map<std::string, std::pair<std::string, std::string>>& ShownNames() {
  static std::map<std::string, std::pair<std::string, std::string>> names;
  return names;
}

}  // namespace

// Entries are keyed by the DOS path that DescribePath gives for the real name, the same key
// NoteIoFailure looks up. An empty shownAs removes the entry.
void NameInMessages(std::string_view name, std::string_view shownAs) {
  std::string dosPath, hostPath;
  dos::DescribePath(name, &dosPath, &hostPath);
  if (shownAs.empty()) {
    ShownNames().erase(dosPath);
    return;
  }
  auto& shown = ShownNames()[dosPath];
  dos::DescribePath(shownAs, &shown.first, &shown.second);
}

void NoteIoFailure(int code, std::string_view action, std::string_view name,
                   std::string_view reason) {
  IoFailure f;
  f.code = code;
  f.action = std::string(action);
  f.name = std::string(name);
  dos::DescribePath(name, &f.dosPath, &f.hostPath);
  if (auto it = ShownNames().find(f.dosPath); it != ShownNames().end()) {
    f.dosPath = it->second.first;
    f.hostPath = it->second.second;
  }
  if (!reason.empty())
    f.reason = std::string(reason);
  else if (const char* meaning = RunTimeMeaning(code))
    f.reason = meaning;
  else
    f.reason = "DOS error " + std::to_string(code);
  SetIoFailure(std::move(f));
}

uint8_t& FileMode() {
  return detail::RunTime().fileMode;
}

// ---------------------------------------------------------------------------------------------
// Record files

RecordFile::~RecordFile() {
  if (handle_ >= 0) dos::Close(handle_);
}

void RecordFile::Assign(std::string_view name, uint16_t recordSize) {
  if (handle_ >= 0) {
    dos::Close(handle_);
    handle_ = -1;
  }
  name_ = std::string(name);
  recSize_ = recordSize == 0 ? 128 : recordSize;
}

void RecordFile::Reset() {
  Reset(FileMode());
}

void RecordFile::Reset(uint8_t mode) {
  if (handle_ >= 0) Close();
  const dos::Result<int> opened = dos::Open(name_, mode);
  handle_ = opened.ok() ? opened.value : -1;
  Report(opened, "opening", name_);
}

void RecordFile::Rewrite(dos::HostAccess access) {
  if (handle_ >= 0) Close();
  const dos::Result<int> created = dos::Create(name_, 0, access);
  handle_ = created.ok() ? created.value : -1;
  Report(created, "creating", name_);
}

void RecordFile::Seek(int32_t record) {
  constexpr char kAction[] = "positioning in";
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), kAction, name_);
  if (record < 0) return Report(RunTimeError(dos::kErrInvalidFunction), kAction, name_);
  const int64_t offset = int64_t{record} * recSize_;
  if (offset > INT32_MAX) return Report(RunTimeError(kErrDiskRead), kAction, name_);
  Report(dos::Seek(handle_, static_cast<int32_t>(offset), 0), kAction, name_);
}

void RecordFile::Read(void* record) {
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), "reading", name_);
  const dos::Result<int32_t> n = dos::Read(handle_, record, recSize_);
  if (!n) return Report(n, "reading", name_);
  Report(RunTimeError(n.value == recSize_ ? 0 : kErrDiskRead), "reading", name_);
}

void RecordFile::Write(const void* record) {
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), "writing", name_);
  const dos::Result<int32_t> n = dos::Write(handle_, record, recSize_);
  if (!n) return Report(n, "writing", name_);
  Report(RunTimeError(n.value == recSize_ ? 0 : kErrDiskWrite), "writing", name_);
}

void RecordFile::Close() {
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), "closing", name_);
  const dos::Status closed = dos::Close(handle_);
  handle_ = -1;
  Report(closed, "closing", name_);
}

int32_t RecordFile::FileSize() {
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), "reading the size of", name_), -1;
  const dos::Result<int64_t> here = dos::Seek(handle_, 0, 1);
  dos::Result<int64_t> end = here;
  if (here) end = dos::Seek(handle_, 0, 2);
  dos::Status status = end;
  if (end) status = dos::Seek(handle_, static_cast<int32_t>(here.value), 0);
  Report(status, "reading the size of", name_);
  return status ? static_cast<int32_t>(end.value / recSize_) : -1;
}

int32_t RecordFile::FilePos() {
  if (handle_ < 0) return Report(RunTimeError(kErrFileNotOpen), "positioning in", name_), -1;
  const dos::Result<int64_t> here = dos::Seek(handle_, 0, 1);
  Report(here, "positioning in", name_);
  return here ? static_cast<int32_t>(here.value / recSize_) : -1;
}

// ---------------------------------------------------------------------------------------------
// Text files: the default handlers over the DOS file services

namespace {

dos::Status DefaultInput(TextFile& f) {
  const dos::Result<int32_t> n = dos::Read(f.handle, f.bufPtr, f.bufSize);
  f.bufPos = 0;
  f.bufEnd = n ? static_cast<uint16_t>(n.value) : 0;
  return n;
}

dos::Status DefaultOutput(TextFile& f) {
  const uint16_t count = f.bufPos;
  f.bufPos = 0;
  f.bufEnd = 0;
  if (count == 0) return {};
  const dos::Result<int32_t> n = dos::Write(f.handle, f.bufPtr, count);
  if (!n) return n;
  return RunTimeError(n.value == count ? 0 : kErrDiskWrite);
}

dos::Status DefaultClose(TextFile& f) {
  const dos::Status closed = dos::Close(f.handle);
  f.handle = -1;
  return closed;
}

// Leaves the file pointer on the first 0x1A of the last 128-byte block, or at the end. Returns
// what a seek or read that failed gave.
dos::Status SeekToEndMark(int handle) {
  const dos::Result<int64_t> size = dos::Seek(handle, 0, 2);
  if (!size || size.value <= 0) return size;
  const int64_t block = (size.value - 1) / 128 * 128;
  if (dos::Status s = dos::Seek(handle, static_cast<int32_t>(block), 0); !s) return s;
  uint8_t buf[128];
  const dos::Result<int32_t> n = dos::Read(handle, buf, sizeof buf);
  if (!n) return n;
  const uint8_t* mark = std::find(buf, buf + n.value, 0x1A);
  return dos::Seek(handle, static_cast<int32_t>(block + (mark - buf)), 0);
}

dos::Status DefaultOpen(TextFile& f, TextFile::OpenKind kind) {
  f.handlers.close = DefaultClose;
  f.handlers.flush = [](TextFile&) { return dos::Status{}; };
  dos::Result<int> opened = -1;
  switch (kind) {
    case TextFile::OpenKind::kReset:
      opened = dos::Open(f.name, 0x00);
      f.handlers.inOut = DefaultInput;
      break;
    case TextFile::OpenKind::kRewrite:
      opened = dos::Create(f.name, 0);
      f.handlers.inOut = DefaultOutput;
      break;
    case TextFile::OpenKind::kAppend:
      opened = dos::Open(f.name, 0x02);
      if (opened) {
        dos::Status s = SeekToEndMark(opened.value);
        // Whatever lay behind the end-of-file mark was never part of the text.
        if (s) s = dos::Write(opened.value, nullptr, 0);
        if (!s) {
          // Where the text ends is not known (another process has the end locked): no append.
          dos::Close(opened.value);
          opened = s;
        }
      }
      f.handlers.inOut = DefaultOutput;
      break;
  }
  f.handle = opened ? opened.value : -1;
  f.bufPos = 0;
  f.bufEnd = 0;
  return opened;
}

}  // namespace

TextFile::~TextFile() {
  if (mode != Mode::kClosed) {
    // Close sets the I/O result, so the earlier one is put back for code that has yet to check it.
    const int saved = PeekInOutRes();
    Close();
    SetInOutRes(saved);
  }
}

void TextFile::Assign(std::string_view newName) {
  // Done before the name changes, so buffered output and any failure message still belong to the
  // old file.
  if (mode != Mode::kClosed) Close();
  name = std::string(newName);
  handle = -1;
  mode = Mode::kClosed;
  bufSize = kBufSize;
  bufPos = bufEnd = 0;
  bufPtr = buffer;
  handlers = Handlers{};
  handlers.open = DefaultOpen;
  atEofMark_ = false;
  SetInOutRes(0);
}

void TextFile::Open(OpenKind kind) {
  const char* action = kind == OpenKind::kReset     ? "opening"
                       : kind == OpenKind::kRewrite ? "creating"
                                                    : "opening for appending";
  if (!handlers.open) return Report(RunTimeError(kErrFileNotAssigned), action, name);
  if (mode != Mode::kClosed) {
    Close();
    IOResult();
  }
  atEofMark_ = false;
  const dos::Status result = handlers.open(*this, kind);
  if (!result) {
    mode = Mode::kClosed;
    return Report(result, action, name);
  }
  mode = kind == OpenKind::kReset ? Mode::kInput : Mode::kOutput;
  SetInOutRes(0);
}

void TextFile::Reset() {
  Open(OpenKind::kReset);
}
void TextFile::Rewrite() {
  Open(OpenKind::kRewrite);
}
void TextFile::Append() {
  Open(OpenKind::kAppend);
}

void TextFile::Close() {
  if (mode == Mode::kClosed) return Report(RunTimeError(kErrFileNotOpen), "closing", name);
  dos::Status result;
  if (mode == Mode::kOutput && handlers.inOut) result = handlers.inOut(*this);
  const char* action = result ? "closing" : "writing";
  const dos::Status closed = handlers.close ? handlers.close(*this) : dos::Status{};
  if (result) result = closed;
  mode = Mode::kClosed;
  bufPos = bufEnd = 0;
  Report(result, action, name);
}

bool TextFile::FillBuffer() {
  if (bufPos < bufEnd) return true;
  if (atEofMark_ || !handlers.inOut) return false;
  const dos::Status result = handlers.inOut(*this);
  if (!result) {
    Report(result, "reading", name);
    bufPos = bufEnd = 0;
    return false;
  }
  bufEnd = std::min(bufEnd, bufSize);
  return bufPos < bufEnd;
}

// May read from the file to find out, but consumes nothing. It also resets the I/O result, so
// check the result of an earlier operation before calling this.
bool TextFile::Eof() {
  if (mode == Mode::kClosed) return SetInOutRes(kErrFileNotOpen), true;
  if (mode != Mode::kInput) return SetInOutRes(kErrNotOpenForInput), true;
  SetInOutRes(0);
  if (!FillBuffer()) return true;
  if (bufPtr[bufPos] == 0x1A) {
    atEofMark_ = true;
    return true;
  }
  return false;
}

void TextFile::ReadLn(std::string& line) {
  line.clear();
  if (mode == Mode::kClosed) return SetInOutRes(kErrFileNotOpen);
  if (mode != Mode::kInput) return SetInOutRes(kErrNotOpenForInput);
  SetInOutRes(0);
  // A line ends at CR LF, a lone CR or a lone LF; characters beyond 255 are skipped.
  while (FillBuffer()) {
    const uint8_t c = bufPtr[bufPos];
    // The mark is left unread, so later calls stop at it too.
    if (c == 0x1A) {
      atEofMark_ = true;
      return;
    }
    ++bufPos;
    if (c == '\n') return;
    if (c == '\r') {
      // The CR may be the last byte in the buffer; refilling here keeps its LF from being taken as
      // an extra empty line.
      if (FillBuffer() && bufPtr[bufPos] == '\n') ++bufPos;
      return;
    }
    if (line.size() < 255) line += static_cast<char>(c);
  }
}

void TextFile::Write(std::string_view text) {
  if (mode == Mode::kClosed) return SetInOutRes(kErrFileNotOpen);
  if (mode != Mode::kOutput) return SetInOutRes(kErrNotOpenForOutput);
  dos::Status result;
  while (!text.empty()) {
    const size_t room = bufSize > bufPos ? bufSize - bufPos : 0;
    const size_t n = std::min(room, text.size());
    std::memcpy(bufPtr + bufPos, text.data(), n);
    bufPos = static_cast<uint16_t>(bufPos + n);
    text.remove_prefix(n);
    if (bufPos >= bufSize && handlers.inOut) {
      dos::Status r = handlers.inOut(*this);
      if (!r && result) result = std::move(r);
      bufPos = 0;
    }
  }
  if (handlers.flush) {
    dos::Status r = handlers.flush(*this);
    if (!r && result) result = std::move(r);
  }
  Report(result, "writing", name);
}

void TextFile::WriteLn(std::string_view text) {
  // Joined first so that text and line end share one Write, with one flush and one result.
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void TextFile::Erase() {
  if (mode != Mode::kClosed) return SetInOutRes(dos::kErrAccessDenied);
  if (name.empty()) return SetInOutRes(kErrFileNotAssigned);
  Report(dos::Erase(name), "erasing", name);
}

void TextFile::Rename(std::string_view newName) {
  if (mode != Mode::kClosed) return SetInOutRes(dos::kErrAccessDenied);
  if (name.empty()) return SetInOutRes(kErrFileNotAssigned);
  const std::string from = name;
  const dos::Status renamed = dos::Rename(name, newName);
  if (renamed) name = std::string(newName);
  Report(renamed, "renaming", from);
}

}  // namespace platform
