// Shared file access: the open-mode byte of each share mode type, thin handle operations that
// return what happened instead of stopping the program, non-blocking region locks, and text
// streams over files that several nodes hold open at once.
//
// Nothing here halts, retries, waits or prints; every operation returns its result (the DOS error
// code with its reason, or the I/O result of a stream operation) and callers retry as they see
// fit. Nothing here keeps a mode between calls: each open is given its mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dosfile.h"

namespace toolkit {

using platform::dos::Result;
using platform::dos::Status;

// Mode types: each names an access and sharing pair of the DOS open-mode byte.
constexpr uint8_t kModeReadDenyWrite = 0;
constexpr uint8_t kModeWriteDenyAll = 1;
constexpr uint8_t kModeCompatible = 2;
constexpr uint8_t kModeReadDenyNone = 3;
constexpr uint8_t kModeWriteDenyNone = 4;
constexpr uint8_t kModeReadWriteDenyNone = 5;

// Operation codes for LockRegion.
constexpr uint8_t kRegionLock = 0;
constexpr uint8_t kRegionUnlock = 1;

// Size of a zero-terminated name buffer: 64 characters, the zero and one spare byte.
constexpr size_t kNameBufferSize = 66;
constexpr size_t kMaxNameLength = 64;

// Copies a name into dest (kNameBufferSize bytes) with a terminating zero. A name longer than 64
// characters is refused: dest becomes empty and the result is false.
bool ToAsciiz(std::string_view source, char* dest);

// The DOS open-mode byte of a mode type (bits 0-2 access: 0 read, 1 write, 2 read/write; bits 4-6
// sharing: 0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none): plain access
// values below DOS 3, access plus sharing from DOS 3 on; mode type 2 gives 2 on every version.
// Any other mode type gives otherwise.
uint8_t OpenModeOf(uint8_t modeType, uint8_t otherwise);

// Opens an existing record file with the access and sharing of a mode type (an unknown one
// opens with the run-time's file mode). The result is the I/O result, as after Reset. With
// readToo a write-only mode type opens for reading and writing with the same sharing (a write
// that must read the record again under its lock).
void ResetShared(platform::RecordFile& file, uint8_t modeType, bool readToo = false);

// Clears the I/O result of an operation whose failure changes nothing for the caller (a
// positioning that the next read or write checks anyway).
void DropIoResult();
// Closes a file variable when it is open and clears the I/O result: for the close after a read
// or after a failure, where nothing more can go wrong that matters.
void CloseQuietly(platform::RecordFile& file);
void CloseQuietly(platform::TextFile& file);

// Opens an existing file with an open-mode byte; the handle, or -1 with the failure (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, also a sharing conflict).
Result<int> OpenShared(const char* name, uint8_t mode);
// Creates a file or truncates it to 0 bytes (normal attributes); the handle is read/write in
// compatibility mode until it is closed.
Result<int> CreateShared(const char* name);
// Locks or unlocks a byte range without waiting; a range another process holds gives 33, an
// operation code that is neither kRegionLock nor kRegionUnlock 1.
Status LockRegion(int handle, uint8_t op, uint32_t offset, uint32_t length);
// origin 0 from start, 1 from the current position, 2 from the end. New position from the start.
Result<int32_t> SeekShared(int handle, int32_t offset, uint8_t origin);
// Bytes read (0 at the end of the file) or written.
Result<uint16_t> ReadShared(int handle, void* buffer, uint16_t count);
Result<uint16_t> WriteShared(int handle, const void* buffer, uint16_t count);
// Does nothing for handles 0..4 (and succeeds).
Status CloseShared(int handle);
// Moves the file pointer of a file opened for appending to the first 0x1A of the block of 128
// bytes that holds the last byte, or to the end of the file when that block has none. When that
// block cannot be read (another node has it locked) the pointer goes to the end and the read's
// failure is returned.
Status SeekToEofMarker(int handle);

// A text file variable served by the shared text stream handlers.
using SharedTextFile = platform::TextFile;

// The mode types a shared stream opens its file with for reading and for appending (rewriting
// creates the file, read/write in compatibility mode).
struct StreamModes {
  uint8_t read = kModeReadDenyNone;
  uint8_t append = kModeReadWriteDenyNone;
};

// Binds a text file variable to a name with the shared stream handlers and the modes they open
// it with. The file is not touched. The variable is then used with the ordinary text-file
// operations (Reset, Rewrite, Append, ReadLn, Eof, Write, WriteLn, Close, Erase, Rename) and the
// I/O result.
void AssignShared(SharedTextFile& file, std::string_view name, StreamModes modes = {});

}  // namespace toolkit
