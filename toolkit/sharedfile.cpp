#include "toolkit/sharedfile.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dosfs.h"
#include "platform/runtime.h"

namespace toolkit {

uint8_t& openMode = platform::fileModeByte;
uint16_t shareError = 0;
uint8_t textReadModeType = kModeReadDenyNone;
uint8_t textAppendModeType = kModeReadWriteDenyNone;

namespace {

// The module's name buffer: every name passes through it on its way to DOS.
char nameBuffer[kNameBufferSize];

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

int StreamRead(SharedTextFile& f) {
  const uint16_t n = ReadShared(f.handle, f.bufPtr, f.bufSize);
  f.bufPos = 0;
  f.bufEnd = shareError ? 0 : n;
  return shareError;
}

int StreamWrite(SharedTextFile& f) {
  const uint16_t count = f.bufPos;
  const uint16_t n = WriteShared(f.handle, f.bufPtr, count);
  f.bufPos = 0;
  f.bufEnd = 0;
  if (shareError) return shareError;
  return n == count ? 0 : platform::kErrDiskWrite;
}

// Appended streams that overwrote an end-of-file mark with old bytes behind it, by handle: only
// those are cut where their text ends when they close. A stream appended at the very end cuts
// nothing, so text another node appended meanwhile is kept.
bool cutAtClose[256];

bool& CutAtClose(int handle) {
  static bool none;
  none = false;
  return handle >= 0 && handle < 256 ? cutAtClose[handle] : none;
}

int StreamFlush(SharedTextFile&) {
  return 0;
}

int StreamClose(SharedTextFile& f) {
  // An appended stream that went on at an end-of-file mark ends the file where its text ends:
  // old bytes behind the mark never become part of the text.
  if (f.mode == SharedTextFile::Mode::kOutput && CutAtClose(f.handle))
    WriteShared(f.handle, f.bufPtr, 0);
  CutAtClose(f.handle) = false;
  CloseShared(f.handle);
  f.handle = -1;
  f.bufPos = 0;
  f.bufEnd = 0;
  SetShareMode(kModeCompatible);
  return 0;
}

int StreamOpen(SharedTextFile& f, SharedTextFile::OpenKind kind) {
  f.handlers.close = StreamClose;
  f.handlers.flush = StreamFlush;
  f.handle = -1;
  if (!ToAsciiz(f.name, nameBuffer)) {
    shareError = platform::dos::kErrPathNotFound;
  } else {
    switch (kind) {
      case SharedTextFile::OpenKind::kReset:
        SetShareMode(textReadModeType);
        f.handle = OpenShared(nameBuffer, openMode);
        f.handlers.inOut = StreamRead;
        break;
      case SharedTextFile::OpenKind::kRewrite:
        f.handle = CreateShared(nameBuffer);
        f.handlers.inOut = StreamWrite;
        break;
      case SharedTextFile::OpenKind::kAppend:
        SetShareMode(textAppendModeType);
        f.handle = OpenShared(nameBuffer, openMode);
        // Only a file that is not there is created: any other failure must not truncate it.
        if (f.handle == -1 && shareError == platform::dos::kErrFileNotFound)
          f.handle = CreateShared(nameBuffer);
        else if (f.handle != -1) {
          SeekToEofMarker(f.handle);
          if (!shareError) {
            const int32_t at = SeekShared(f.handle, 0, 1);
            const int32_t end = shareError ? at : SeekShared(f.handle, 0, 2);
            if (!shareError) SeekShared(f.handle, at, 0);
            CutAtClose(f.handle) = !shareError && at < end;
          }
          if (shareError) {
            // Where the text ends is not known: the open fails rather than overwrite anything.
            const uint16_t code = shareError;
            CloseShared(f.handle);
            f.handle = -1;
            shareError = code;
          }
        }
        f.handlers.inOut = StreamWrite;
        break;
    }
  }
  if (f.handle != -1 && kind != SharedTextFile::OpenKind::kAppend) CutAtClose(f.handle) = false;
  f.bufPos = 0;
  f.bufEnd = 0;
  const int result = f.handle == -1 ? shareError : 0;
  SetShareMode(kModeCompatible);
  return result;
}

}  // namespace

void ResetSharedFile() {
  openMode = 2;
  shareError = 0;
  textReadModeType = kModeReadDenyNone;
  textAppendModeType = kModeReadWriteDenyNone;
}

bool ToAsciiz(std::string_view source, char* dest) {
  if (source.size() > kMaxNameLength) {
    dest[0] = 0;
    return false;
  }
  std::memcpy(dest, source.data(), source.size());
  dest[source.size()] = 0;
  return true;
}

void SetShareMode(uint8_t modeType) {
  if (modeType >= std::size(kModeTable)) return;
  const bool sharing = platform::dos::DosVersion().major >= 3;
  openMode = sharing ? kModeTable[modeType].shared : kModeTable[modeType].plain;
}

void ResetShared(platform::RecordFile& file, uint8_t modeType, bool readToo) {
  const uint8_t saved = openMode;
  SetShareMode(modeType);
  if (readToo && (openMode & 7) == 1) openMode = static_cast<uint8_t>((openMode & ~7) | 2);
  file.Reset();
  openMode = saved;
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

int OpenShared(const char* name, uint8_t mode) {
  const int h = platform::dos::Open(name, mode, &shareError);
  return h < 0 ? -1 : h;
}

int CreateShared(const char* name) {
  const int h = platform::dos::Create(name, 0, &shareError);
  return h < 0 ? -1 : h;
}

void LockRegion(int handle, uint8_t op, uint32_t offset, uint32_t length) {
  if (op != kRegionLock && op != kRegionUnlock) {
    shareError = platform::dos::kErrInvalidFunction;
    return;
  }
  platform::dos::LockRange(handle, offset, length, op == kRegionUnlock, &shareError);
}

int32_t SeekShared(int handle, int32_t offset, uint8_t origin) {
  const int64_t pos = platform::dos::Seek(handle, offset, origin, &shareError);
  return static_cast<int32_t>(pos);
}

uint16_t ReadShared(int handle, void* buffer, uint16_t count) {
  const int32_t n = platform::dos::Read(handle, buffer, count, &shareError);
  return n < 0 ? 0 : static_cast<uint16_t>(n);
}

uint16_t WriteShared(int handle, const void* buffer, uint16_t count) {
  const int32_t n = platform::dos::Write(handle, buffer, count, &shareError);
  return n < 0 ? 0 : static_cast<uint16_t>(n);
}

void CloseShared(int handle) {
  if (handle >= 0 && handle <= 4) return;
  platform::dos::Close(handle, &shareError);
}

void SeekToEofMarker(int handle) {
  const int32_t size = SeekShared(handle, 0, 2);
  if (shareError || size <= 0) return;
  const int32_t blockStart = (size - 1) / 128 * 128;
  SeekShared(handle, blockStart, 0);
  uint8_t block[128];
  const uint16_t n = ReadShared(handle, block, sizeof block);
  if (shareError) {
    // The last block could not be read (another node has it locked): the pointer goes to the end
    // rather than over text it has not seen, and shareError keeps the read's code.
    const uint16_t code = shareError;
    SeekShared(handle, size, 0);
    shareError = code;
    return;
  }
  const uint8_t* mark = std::find(block, block + n, 0x1A);
  SeekShared(handle, blockStart + static_cast<int32_t>(mark - block), 0);
}

void AssignShared(SharedTextFile& file, std::string_view name) {
  if (file.mode != SharedTextFile::Mode::kClosed) file.Close();
  file.handle = -1;
  file.mode = SharedTextFile::Mode::kClosed;
  file.bufSize = SharedTextFile::kBufSize;
  file.bufPos = 0;
  file.bufEnd = 0;
  file.bufPtr = file.buffer;
  file.handlers = SharedTextFile::Handlers{};
  file.handlers.open = StreamOpen;
  // The variable keeps the name as given; a name too long for DOS fails when the stream opens.
  ToAsciiz(name, nameBuffer);
  file.name = std::string(name);
}

}  // namespace toolkit
