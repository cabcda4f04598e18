// The run-time's file variables over the DOS file services: typed record files and text files.
// Every operation leaves its DOS error code (or a run-time error number such as 100 for a read
// past the end) in the I/O result (runtime.h); callers test IOResult() right after the call, or
// call CheckIo() where a failure should end the program with the run-time error report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dosfs.h"

namespace platform {

// The open-mode byte that Reset of a record file uses (the run-time's file mode). Each program
// run starts with 2 (read/write, compatibility).
uint8_t& FileMode();

// Keeps a failed operation on the named file (its I/O result code, what it did, e.g. "writing")
// as the run-time's last I/O failure (LastIoFailure, runtime.h), with the file's whole DOS path,
// its host path and the reason the file services gave. The file variables call it for every
// failure; a module with its own file handlers may call it too.
// reason, when given, stands for the one the file services gave.
void NoteIoFailure(int code, std::string_view action, std::string_view name,
                   std::string_view reason = {});
// A file written under another name (a temporary file that takes the real one's place once
// whole) is named in those messages as the file it becomes; an empty shownAs forgets it.
void NameInMessages(std::string_view name, std::string_view shownAs);

// A file of fixed-size records.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();  // closes the file when still open
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(std::string_view name, uint16_t recordSize);
  // Opens the existing file with FileMode(), or with the given open-mode byte.
  void Reset();
  void Reset(uint8_t mode);
  // Creates or truncates the file (read/write, compatibility mode); access as dos::Create.
  void Rewrite(dos::HostAccess access = dos::HostAccess::kAsUmask);
  void Seek(int32_t record);
  // Reads one record; a short or missing record gives I/O result 100 and the buffer untouched
  // beyond what was read.
  void Read(void* record);
  void Write(const void* record);
  void Close();
  // Size in whole records.
  int32_t FileSize();
  // Current record number.
  int32_t FilePos();
  bool IsOpen() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  uint16_t recSize_ = 128;
  int handle_ = -1;
};

// A text file variable: code page 437, lines ended by CR LF, reading stops at the end of the file
// or at a 0x1A byte, a line longer than 255 characters is cut to 255 (the rest of it is skipped).
// I/O goes through a 128-byte buffer and four handlers (open, in/out, flush, close); the default
// handlers use the DOS file services, and a module may install its own (the shared text streams).
class TextFile {
 public:
  enum class Mode { kClosed, kInput, kOutput };
  enum class OpenKind { kReset, kRewrite, kAppend };
  static constexpr uint16_t kBufSize = 128;

  // The handlers, as the run-time calls them; each returns what happened (a DOS error code or
  // a run-time error number such as 101, with the reason of a failure).
  struct Handlers {
    std::function<dos::Status(TextFile&, OpenKind)> open;
    std::function<dos::Status(TextFile&)> inOut;  // fill the buffer (input) or write it out
    std::function<dos::Status(TextFile&)> flush;
    std::function<dos::Status(TextFile&)> close;
  };

  TextFile() = default;
  ~TextFile();  // closes the file when still open
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the variable to a name with the default DOS handlers: reading opens read-only in
  // compatibility mode, rewriting creates, appending opens read/write and continues at the first
  // 0x1A of the last 128-byte block (cutting the file there). Each open closes an open variable
  // first; a failed open leaves it closed with the error in the I/O result.
  void Assign(std::string_view name);
  void Reset();
  void Rewrite();
  void Append();
  void Close();
  // Reads one line (without CR LF; a lone CR or LF also ends a line) into line.
  void ReadLn(std::string& line);
  bool Eof();
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  // Erase and rename work on the bound name of a closed variable (an open one gives 5).
  void Erase();
  void Rename(std::string_view newName);

  // State the handlers work on.
  int handle = -1;
  Mode mode = Mode::kClosed;
  uint16_t bufSize = kBufSize;
  uint16_t bufPos = 0;
  uint16_t bufEnd = 0;
  uint8_t* bufPtr = buffer;
  Handlers handlers;
  std::string name;
  uint8_t buffer[kBufSize] = {};

 private:
  void Open(OpenKind kind);
  bool FillBuffer();
  bool atEofMark_ = false;
};

}  // namespace platform
