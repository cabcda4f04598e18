/*
 * Gives record files and text files on top of the dos:: services, leaving the outcome of an
 * operation in a shared I/O result instead of throwing. A file is assigned a name, then opened,
 * used and closed. Record files call the DOS layer directly with a handle and count positions in
 * whole records. Text files go through a buffer and a set of replaceable handlers, of which
 * DefaultOpen installs the disk versions. Failures that pass through Report are also stored with
 * their action, paths and reason for later messages.
 */
#include "platform/dos/dosfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace platform {

// The open mode that RecordFile::Reset passes on. FileMode() returns a reference to it, so a
// change takes effect at the next Reset; the text files here pass fixed modes instead.
uint8_t fileModeByte = 2;

namespace {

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
void Report(int code, const char* action, std::string_view name) {
  SetInOutRes(code);
  if (code != 0) {
    NoteIoFailure(code, action, name);
    return;
  }
  const IoFailure& last = LastIoFailure();
  // The action text works as a key, so a retry must use the same wording: a good "opening"
  // withdraws a failed "opening" of that name, but a good "closing" does not.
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
  const dos::Failure& why = dos::LastFailure();
  // The most specific reason wins: the caller's own, then the fixed run-time texts, then the DOS
  // layer's. The last is used only if its code matches, since it may belong to an earlier failure.
  if (!reason.empty())
    f.reason = std::string(reason);
  else if (const char* meaning = RunTimeMeaning(code))
    f.reason = meaning;
  else if (why.code == code)
    f.reason = why.reason;
  else
    f.reason = "DOS error " + std::to_string(code);
  SetIoFailure(std::move(f));
}

uint8_t& FileMode() {
  return fileModeByte;
}

// ---------------------------------------------------------------------------------------------
// Record files

RecordFile::~RecordFile() {
  // Bypasses Close() so that destruction reports nothing and leaves the pending I/O result to the
  // caller.
  if (handle_ >= 0) {
    uint16_t err = 0;
    dos::Close(handle_, &err);
  }
}

// Closes a file still open under the old name, dropping any error, and leaves the I/O result as it
// was. A record size of 0 means 128, which also keeps the divisions in FileSize and FilePos valid.
void RecordFile::Assign(std::string_view name, uint16_t recordSize) {
  if (handle_ >= 0) {
    uint16_t err = 0;
    dos::Close(handle_, &err);
    handle_ = -1;
  }
  name_ = std::string(name);
  recSize_ = recordSize == 0 ? 128 : recordSize;
}

void RecordFile::Reset() {
  // The result of this close is overwritten by the Report of the open below.
  if (handle_ >= 0) Close();
  uint16_t err = 0;
  handle_ = dos::Open(name_, FileMode(), &err);
  if (handle_ < 0) handle_ = -1;
  Report(err, "opening", name_);
}

void RecordFile::Rewrite(dos::HostAccess access) {
  if (handle_ >= 0) Close();
  uint16_t err = 0;
  handle_ = dos::Create(name_, 0, &err, access);
  if (handle_ < 0) handle_ = -1;
  Report(err, "creating", name_);
}

void RecordFile::Seek(int32_t record) {
  constexpr char kAction[] = "positioning in";
  if (handle_ < 0) return Report(kErrFileNotOpen, kAction, name_);
  if (record < 0) return Report(dos::kErrInvalidFunction, kAction, name_);
  uint16_t err = 0;
  // Widened before multiplying, because the product can pass 32 bits: record 20,000,000 of 128
  // bytes lies at 2,560,000,000, beyond INT32_MAX, and is refused.
  const int64_t offset = int64_t{record} * recSize_;
  if (offset > INT32_MAX) return Report(kErrDiskRead, kAction, name_);
  dos::Seek(handle_, static_cast<int32_t>(offset), 0, &err);
  Report(err, kAction, name_);
}

void RecordFile::Read(void* record) {
  if (handle_ < 0) return Report(kErrFileNotOpen, "reading", name_);
  uint16_t err = 0;
  const int32_t n = dos::Read(handle_, record, recSize_, &err);
  if (err) return Report(err, "reading", name_);
  // A partial record is an error: in a 300-byte file with 128-byte records the third read gets 44
  // bytes and reports kErrDiskRead.
  Report(n == recSize_ ? 0 : kErrDiskRead, "reading", name_);
}

void RecordFile::Write(const void* record) {
  if (handle_ < 0) return Report(kErrFileNotOpen, "writing", name_);
  uint16_t err = 0;
  const int32_t n = dos::Write(handle_, record, recSize_, &err);
  if (err) return Report(err, "writing", name_);
  Report(n == recSize_ ? 0 : kErrDiskWrite, "writing", name_);
}

void RecordFile::Close() {
  if (handle_ < 0) return Report(kErrFileNotOpen, "closing", name_);
  uint16_t err = 0;
  dos::Close(handle_, &err);
  // Cleared even when the close failed, so the same handle is not closed twice.
  handle_ = -1;
  Report(err, "closing", name_);
}

// Measures by seeking to the end and then back, so the next Read or Write continues where it was.
// A trailing partial record is not counted: 300 bytes of 128-byte records give 2.
int32_t RecordFile::FileSize() {
  if (handle_ < 0) return Report(kErrFileNotOpen, "reading the size of", name_), -1;
  uint16_t err = 0;
  const int64_t here = dos::Seek(handle_, 0, 1, &err);
  const int64_t end = err ? -1 : dos::Seek(handle_, 0, 2, &err);
  if (!err) dos::Seek(handle_, static_cast<int32_t>(here), 0, &err);
  Report(err, "reading the size of", name_);
  return err ? -1 : static_cast<int32_t>(end / recSize_);
}

int32_t RecordFile::FilePos() {
  if (handle_ < 0) return Report(kErrFileNotOpen, "positioning in", name_), -1;
  uint16_t err = 0;
  const int64_t here = dos::Seek(handle_, 0, 1, &err);
  Report(err, "positioning in", name_);
  return err ? -1 : static_cast<int32_t>(here / recSize_);
}

// ---------------------------------------------------------------------------------------------
// Text files: the default handlers over the DOS file services

namespace {

// An error or zero bytes read both leave the buffer empty; the return value tells FillBuffer which
// it was.
int DefaultInput(TextFile& f) {
  uint16_t err = 0;
  const int32_t n = dos::Read(f.handle, f.bufPtr, f.bufSize, &err);
  f.bufPos = 0;
  f.bufEnd = err ? 0 : static_cast<uint16_t>(n);
  return err;
}

int DefaultOutput(TextFile& f) {
  uint16_t err = 0;
  const uint16_t count = f.bufPos;
  f.bufPos = 0;
  f.bufEnd = 0;
  // Must not reach dos::Write, where a zero-length write cuts the file off at its pointer.
  if (count == 0) return 0;
  const int32_t n = dos::Write(f.handle, f.bufPtr, count, &err);
  if (err) return err;
  return n == count ? 0 : kErrDiskWrite;
}

int DefaultClose(TextFile& f) {
  uint16_t err = 0;
  dos::Close(f.handle, &err);
  f.handle = -1;
  return err;
}

// Leaves the file pointer on the first 0x1A of the last 128-byte block, or at the end. Returns
// the error of a seek or read that failed.
uint16_t SeekToEndMark(int handle) {
  uint16_t err = 0;
  const int64_t size = dos::Seek(handle, 0, 2, &err);
  if (err || size <= 0) return err;
  // Subtracting 1 keeps a size that is an exact multiple in its last full block: 300 gives 256,
  // and 256 gives 128 rather than 256.
  const int64_t block = (size - 1) / 128 * 128;
  dos::Seek(handle, static_cast<int32_t>(block), 0, &err);
  uint8_t buf[128];
  const int32_t n = err ? -1 : dos::Read(handle, buf, sizeof buf, &err);
  if (err) return err;
  // Without a mark, find returns buf + n, which is the end of the file.
  const uint8_t* mark = std::find(buf, buf + n, 0x1A);
  dos::Seek(handle, static_cast<int32_t>(block + (mark - buf)), 0, &err);
  return err;
}

// Picks the transfer handler by direction. The flush handler does nothing, so disk output stays in
// the buffer until it fills or the file is closed.
int DefaultOpen(TextFile& f, TextFile::OpenKind kind) {
  uint16_t err = 0;
  f.handlers.close = DefaultClose;
  f.handlers.flush = [](TextFile&) { return 0; };
  switch (kind) {
    case TextFile::OpenKind::kReset:
      f.handle = dos::Open(f.name, 0x00, &err);
      f.handlers.inOut = DefaultInput;
      break;
    case TextFile::OpenKind::kRewrite:
      f.handle = dos::Create(f.name, 0, &err);
      f.handlers.inOut = DefaultOutput;
      break;
    case TextFile::OpenKind::kAppend:
      f.handle = dos::Open(f.name, 0x02, &err);
      if (f.handle >= 0) {
        err = SeekToEndMark(f.handle);
        // Whatever lay behind the end-of-file mark was never part of the text.
        if (!err) dos::Write(f.handle, nullptr, 0, &err);
        if (err) {
          // Where the text ends is not known (another process has the end locked): no append.
          uint16_t ignored = 0;
          dos::Close(f.handle, &ignored);
          f.handle = -1;
        }
      }
      f.handlers.inOut = DefaultOutput;
      break;
  }
  if (f.handle < 0) f.handle = -1;
  f.bufPos = 0;
  f.bufEnd = 0;
  return err;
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
  // Without an Assign there is no open handler.
  if (!handlers.open) return Report(kErrFileNotAssigned, action, name);
  if (mode != Mode::kClosed) {
    Close();
    IOResult();
  }
  atEofMark_ = false;
  const int result = handlers.open(*this, kind);
  if (result != 0) {
    mode = Mode::kClosed;
    return Report(result, action, name);
  }
  // Set only after the handler succeeds, so a failed open leaves the file closed to Read, Write
  // and Close alike.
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

// Writes out pending output first, then closes even if that failed. The first error is the one
// reported, and the action names the step it came from. The file counts as closed either way.
void TextFile::Close() {
  if (mode == Mode::kClosed) return Report(kErrFileNotOpen, "closing", name);
  int result = 0;
  if (mode == Mode::kOutput && handlers.inOut) result = handlers.inOut(*this);
  const char* action = result != 0 ? "writing" : "closing";
  const int closed = handlers.close ? handlers.close(*this) : 0;
  if (result == 0) result = closed;
  mode = Mode::kClosed;
  bufPos = bufEnd = 0;
  Report(result, action, name);
}

// True when an unread byte is waiting at bufPos. False covers the end of data, an end mark seen
// earlier and a failed read; only the failure sets the I/O result.
bool TextFile::FillBuffer() {
  if (bufPos < bufEnd) return true;
  if (atEofMark_ || !handlers.inOut) return false;
  const int result = handlers.inOut(*this);
  if (result != 0) {
    Report(result, "reading", name);
    bufPos = bufEnd = 0;
    return false;
  }
  // The handler sets bufEnd, so it is held to the buffer's size before anything indexes by it.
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

// Fills the buffer piece by piece and hands it on whenever it is full: with 8 bytes free, a
// 20-byte text fills it, and the other 12 start the next one. After an error the rest is still
// passed on, but the first error is reported.
void TextFile::Write(std::string_view text) {
  if (mode == Mode::kClosed) return SetInOutRes(kErrFileNotOpen);
  if (mode != Mode::kOutput) return SetInOutRes(kErrNotOpenForOutput);
  int result = 0;
  while (!text.empty()) {
    const size_t room = bufSize > bufPos ? bufSize - bufPos : 0;
    const size_t n = std::min(room, text.size());
    std::memcpy(bufPtr + bufPos, text.data(), n);
    bufPos = static_cast<uint16_t>(bufPos + n);
    text.remove_prefix(n);
    if (bufPos >= bufSize && handlers.inOut) {
      const int r = handlers.inOut(*this);
      if (r != 0 && result == 0) result = r;
      bufPos = 0;
    }
  }
  if (handlers.flush) {
    const int r = handlers.flush(*this);
    if (r != 0 && result == 0) result = r;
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
  uint16_t err = 0;
  dos::Erase(name, &err);
  Report(err, "erasing", name);
}

void TextFile::Rename(std::string_view newName) {
  if (mode != Mode::kClosed) return SetInOutRes(dos::kErrAccessDenied);
  if (name.empty()) return SetInOutRes(kErrFileNotAssigned);
  uint16_t err = 0;
  // Kept because name changes on success, while the report must give the file's old name.
  const std::string from = name;
  if (dos::Rename(name, newName, &err)) name = std::string(newName);
  Report(err, "renaming", from);
}

}  // namespace platform
