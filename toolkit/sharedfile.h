// Shared file access: the open mode that the next open uses (access and sharing), thin handle
// operations that record a DOS error code instead of stopping the program, non-blocking region
// locks, and text streams over files that several nodes hold open at once.
//
// Nothing here halts, retries, waits or prints; callers test shareError (or the I/O result of a
// stream operation) right after each call and retry as they see fit.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dosfile.h"

namespace toolkit {

// The DOS open-mode byte used by every later open: by OpenShared when a stream opens its file and
// by the run-time's own open of record files (it is the same byte as platform::FileMode()). Bits
// 0-2 access (0 read, 1 write, 2 read/write), bits 4-6 sharing (0 compatibility, 1 deny all, 2 deny
// write, 3 deny read, 4 deny none). Starts at 2.
extern uint8_t& openMode;

// Mode types for SetShareMode.
constexpr uint8_t kModeReadDenyWrite = 0;
constexpr uint8_t kModeWriteDenyAll = 1;
constexpr uint8_t kModeCompatible = 2;
constexpr uint8_t kModeReadDenyNone = 3;
constexpr uint8_t kModeWriteDenyNone = 4;
constexpr uint8_t kModeReadWriteDenyNone = 5;

// Operation codes for LockRegion.
constexpr uint8_t kRegionLock = 0;
constexpr uint8_t kRegionUnlock = 1;

// DOS error code of the module's last operation: 0 after a success, else 2 file not found, 3 path
// not found, 4 too many open files, 5 access denied (also a sharing conflict), 6 invalid handle,
// 33 lock violation.
extern uint16_t shareError;

// Mode types used when a stream opens its file for reading and for appending (a program sets them
// once before it opens a stream). Reading starts as kModeReadDenyNone, appending as
// kModeReadWriteDenyNone.
extern uint8_t textReadModeType;
extern uint8_t textAppendModeType;

// Size of a zero-terminated name buffer: 64 characters, the zero and one spare byte.
constexpr size_t kNameBufferSize = 66;
constexpr size_t kMaxNameLength = 64;

// Puts the module back as a program finds it at start-up: openMode 2, shareError 0, the two
// stream settings at their initial values.
void ResetSharedFile();

// Copies a name into dest (kNameBufferSize bytes) with a terminating zero. A name longer than 64
// characters is refused: dest becomes empty and the result is false.
bool ToAsciiz(std::string_view source, char* dest);

// Sets openMode for a mode type: plain access values below DOS 3, access plus sharing from DOS 3
// on; mode type 2 gives 2 on every version; any other mode type changes nothing.
void SetShareMode(uint8_t modeType);

// Opens an existing record file with the access and sharing of a mode type; the open mode that
// later opens use stays as it was. The result is the I/O result, as after Reset. With readToo a
// write-only mode type opens for reading and writing with the same sharing (a write that must
// read the record again under its lock).
void ResetShared(platform::RecordFile& file, uint8_t modeType, bool readToo = false);

// Clears the I/O result of an operation whose failure changes nothing for the caller (a
// positioning that the next read or write checks anyway).
void DropIoResult();
// Closes a file variable when it is open and clears the I/O result: for the close after a read
// or after a failure, where nothing more can go wrong that matters.
void CloseQuietly(platform::RecordFile& file);
void CloseQuietly(platform::TextFile& file);

// Opens an existing file; handle or -1 with shareError set.
int OpenShared(const char* name, uint8_t mode);
// Creates a file or truncates it to 0 bytes (normal attributes); the handle is read/write in
// compatibility mode until it is closed. Handle or -1 with shareError set.
int CreateShared(const char* name);
// Locks or unlocks a byte range without waiting; a range another process holds gives 33.
void LockRegion(int handle, uint8_t op, uint32_t offset, uint32_t length);
// origin 0 from start, 1 from the current position, 2 from the end. New position from the start.
int32_t SeekShared(int handle, int32_t offset, uint8_t origin);
uint16_t ReadShared(int handle, void* buffer, uint16_t count);
uint16_t WriteShared(int handle, const void* buffer, uint16_t count);
// Does nothing for handles 0..4.
void CloseShared(int handle);
// Moves the file pointer of a file opened for appending to the first 0x1A of the block of 128
// bytes that holds the last byte, or to the end of the file when that block has none.
void SeekToEofMarker(int handle);

// A text file variable served by the shared text stream handlers.
using SharedTextFile = platform::TextFile;

// Binds a text file variable to a name with the shared stream handlers. The file is not touched.
// The variable is then used with the ordinary text-file operations (Reset, Rewrite, Append,
// ReadLn, Eof, Write, WriteLn, Close, Erase, Rename) and the I/O result.
void AssignShared(SharedTextFile& file, std::string_view name);

}  // namespace toolkit
