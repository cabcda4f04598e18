#include "toolkit/sharedfile.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace toolkit {

namespace {

struct ModeValues {
  uint8_t plain, shared;
};
constexpr ModeValues kModeTable[] = {
    {0x00, 0x20},  // kModeReadDenyWrite
    {0x01, 0x11},  // kModeWriteDenyAll
    {0x02, 0x02},  // kModeCompatible
    {0x00, 0x40},  // kModeReadDenyNone
    {0x01, 0x41},  // kModeWriteDenyNone
    {0x02, 0x42},  // kModeReadWriteDenyNone
};

constexpr uint8_t kCompatibleOpenMode = 2;

Status StreamRead(SharedTextFile& f) {
  const Result<uint16_t> n = ReadShared(f.handle, f.bufPtr, f.bufSize);
  f.bufPos = 0;
  f.bufEnd = n.value;
  return n;
}

Status StreamWrite(SharedTextFile& f) {
  const uint16_t count = f.bufPos;
  const Result<uint16_t> n = WriteShared(f.handle, f.bufPtr, count);
  f.bufPos = 0;
  f.bufEnd = 0;
  if (!n) return n;
  return Status{static_cast<uint16_t>(n.value == count ? 0 : platform::kErrDiskWrite), {}};
}

Status StreamFlush(SharedTextFile&) {
  return {};
}

// The close handler. cutAtClose: the stream was appended at an end-of-file mark with old bytes
// behind it, and ends the file where its text ends, so old bytes behind the mark never become
// part of the text. A stream appended at the very end cuts nothing, so text another node
// appended meanwhile is kept.
Status StreamClose(SharedTextFile& f, bool cutAtClose) {
  if (f.mode == SharedTextFile::Mode::kOutput && cutAtClose) WriteShared(f.handle, f.bufPtr, 0);
  CloseShared(f.handle);
  f.handle = -1;
  f.bufPos = 0;
  f.bufEnd = 0;
  return {};
}

// Opens a file for appending after its text: the handle, or the failure. *cut tells whether the
// text ended at a mark with old bytes behind it.
Result<int> OpenForAppending(const char* name, uint8_t mode, bool* cut) {
  Result<int> opened = OpenShared(name, mode);
  // Only a file that is not there is created: any other failure must not truncate it.
  if (!opened) return opened.code == platform::dos::kErrFileNotFound ? CreateShared(name) : opened;
  const int handle = opened.value;
  Status s = SeekToEofMarker(handle);
  if (s) {
    const Result<int32_t> at = SeekShared(handle, 0, 1);
    Result<int32_t> end = at;
    if (at) end = SeekShared(handle, 0, 2);
    s = end;
    if (end) s = SeekShared(handle, at.value, 0);
    *cut = s && at.value < end.value;
  }
  if (!s) {
    // Where the text ends is not known: the open fails rather than overwrite anything.
    CloseShared(handle);
    return s;
  }
  return opened;
}

Status StreamOpen(SharedTextFile& f, SharedTextFile::OpenKind kind, StreamModes modes) {
  f.handlers.flush = StreamFlush;
  f.handle = -1;
  bool cut = false;
  Result<int> opened = platform::dos::Fail(platform::dos::kErrPathNotFound);
  char name[kNameBufferSize];
  if (ToAsciiz(f.name, name)) {
    switch (kind) {
      case SharedTextFile::OpenKind::kReset:
        opened = OpenShared(name, OpenModeOf(modes.read, kCompatibleOpenMode));
        f.handlers.inOut = StreamRead;
        break;
      case SharedTextFile::OpenKind::kRewrite:
        opened = CreateShared(name);
        f.handlers.inOut = StreamWrite;
        break;
      case SharedTextFile::OpenKind::kAppend:
        opened = OpenForAppending(name, OpenModeOf(modes.append, kCompatibleOpenMode), &cut);
        f.handlers.inOut = StreamWrite;
        break;
    }
  }
  f.handlers.close = [cut](SharedTextFile& file) { return StreamClose(file, cut); };
  f.handle = opened ? opened.value : -1;
  f.bufPos = 0;
  f.bufEnd = 0;
  return opened;
}

}  // namespace

bool ToAsciiz(std::string_view source, char* dest) {
  if (source.size() > kMaxNameLength) {
    dest[0] = 0;
    return false;
  }
  std::memcpy(dest, source.data(), source.size());
  dest[source.size()] = 0;
  return true;
}

uint8_t OpenModeOf(uint8_t modeType, uint8_t otherwise) {
  if (modeType >= std::size(kModeTable)) return otherwise;
  const bool sharing = platform::dos::DosVersion().major >= 3;
  return sharing ? kModeTable[modeType].shared : kModeTable[modeType].plain;
}

void ResetShared(platform::RecordFile& file, uint8_t modeType, bool readToo) {
  uint8_t mode = OpenModeOf(modeType, platform::FileMode());
  if (readToo && (mode & 7) == 1) mode = static_cast<uint8_t>((mode & ~7) | 2);
  file.Reset(mode);
}

void DropIoResult() {
  (void)platform::IOResult();
}

void CloseQuietly(platform::RecordFile& file) {
  if (file.IsOpen()) file.Close();
  DropIoResult();
}

void CloseQuietly(platform::TextFile& file) {
  if (file.mode != platform::TextFile::Mode::kClosed) file.Close();
  DropIoResult();
}

Result<int> OpenShared(const char* name, uint8_t mode) {
  return platform::dos::Open(name, mode);
}

Result<int> CreateShared(const char* name) {
  return platform::dos::Create(name, 0);
}

Status LockRegion(int handle, uint8_t op, uint32_t offset, uint32_t length) {
  if (op != kRegionLock && op != kRegionUnlock)
    return platform::dos::Fail(platform::dos::kErrInvalidFunction);
  return platform::dos::LockRange(handle, offset, length, op == kRegionUnlock);
}

Result<int32_t> SeekShared(int handle, int32_t offset, uint8_t origin) {
  const Result<int64_t> pos = platform::dos::Seek(handle, offset, origin);
  if (!pos) return Status(pos);
  return static_cast<int32_t>(pos.value);
}

Result<uint16_t> ReadShared(int handle, void* buffer, uint16_t count) {
  const Result<int32_t> n = platform::dos::Read(handle, buffer, count);
  if (!n) return Status(n);
  return static_cast<uint16_t>(n.value);
}

Result<uint16_t> WriteShared(int handle, const void* buffer, uint16_t count) {
  const Result<int32_t> n = platform::dos::Write(handle, buffer, count);
  if (!n) return Status(n);
  return static_cast<uint16_t>(n.value);
}

Status CloseShared(int handle) {
  if (handle >= 0 && handle <= 4) return {};
  return platform::dos::Close(handle);
}

Status SeekToEofMarker(int handle) {
  const Result<int32_t> size = SeekShared(handle, 0, 2);
  if (!size || size.value <= 0) return size;
  const int32_t blockStart = (size.value - 1) / 128 * 128;
  SeekShared(handle, blockStart, 0);
  uint8_t block[128];
  const Result<uint16_t> n = ReadShared(handle, block, sizeof block);
  if (!n) {
    // The last block could not be read (another node has it locked): the pointer goes to the end
    // rather than over text it has not seen.
    SeekShared(handle, size.value, 0);
    return n;
  }
  const uint8_t* mark = std::find(block, block + n.value, 0x1A);
  return SeekShared(handle, blockStart + static_cast<int32_t>(mark - block), 0);
}

void AssignShared(SharedTextFile& file, std::string_view name, StreamModes modes) {
  if (file.mode != SharedTextFile::Mode::kClosed) file.Close();
  file.handle = -1;
  file.mode = SharedTextFile::Mode::kClosed;
  file.bufSize = SharedTextFile::kBufSize;
  file.bufPos = 0;
  file.bufEnd = 0;
  file.bufPtr = file.buffer;
  file.handlers = SharedTextFile::Handlers{};
  file.handlers.open = [modes](SharedTextFile& f, SharedTextFile::OpenKind kind) {
    return StreamOpen(f, kind, modes);
  };
  // The variable keeps the name as given; a name too long for DOS fails when the stream opens.
  file.name = std::string(name);
}

}  // namespace toolkit
