// The system record of "TWSYSTEM.DAT": one 256-byte record (record 0) with the BBS-wide limits,
// the day's counters, the sysop's data and a row of feature toggles. All nodes of the BBS run from
// it and the BBS updates its counters. The record is kept as its 256-byte image, so that reserved
// bytes, bytes beyond a string's length and every byte the editor does not touch go back to the
// file exactly as they were read; the accessors decode and encode the fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace twsyscfg {

constexpr uint16_t kSystemRecordSize = 256;

// Byte offsets of the fields (integers little-endian; flags one byte, 0 off, 1 on).
namespace off {
constexpr int noKeyTimeLimit = 0;  // byte, 3..9
constexpr int callsToday = 1;      // unsigned 16
constexpr int messagesToday = 3;
constexpr int uploadsToday = 5;
constexpr int downloadsToday = 7;
constexpr int dailyTimeLimit = 9;
constexpr int dailyLogonLimit = 11;
constexpr int logonTimeLimit = 13;
constexpr int sysopSecurity = 15;
constexpr int newUserSecurity = 17;
constexpr int newUserFirstDayTime = 19;
constexpr int uploadDiskSpace = 21;       // signed 32, in K
constexpr int maxUsers = 25;              // unsigned 16
constexpr int fileDescriptionLines = 27;  // byte, 1..4
constexpr int searchCdRomListings = 28;
// 29..30 reserved
constexpr int callerNumber = 31;       // signed 32
constexpr int recordDate = 35;         // string[8]
constexpr int bbsStartDate = 44;       // string[18]
constexpr int dropToDosPassword = 63;  // string[28], scrambled
constexpr int sysopName = 92;          // string[30]
constexpr int sysopUserName = 123;     // string[30]
constexpr int usPhoneFormat = 154;
constexpr int convertFileDescription = 155;
// 156 reserved
constexpr int uploadedByDescription = 157;
constexpr int passwordFailureComment = 158;
constexpr int numberOfNodes = 159;  // byte
// 160 reserved
constexpr int testFilesOnBoot = 161;
constexpr int scanAllConferences = 162;
constexpr int newUserDefaultProtocol = 163;
constexpr int ratioViolationSecurity = 164;  // signed 16
constexpr int requireBirthdate = 166;
constexpr int comprehensiveUploadSearch = 167;
constexpr int doorReturnPassword = 168;
constexpr int ripGraphics = 169;
constexpr int internationalChars = 170;
// 171..255 reserved
}  // namespace off

// A string field: offset of its length byte and its capacity.
struct StrField {
  int offset;
  int capacity;
};
namespace str {
constexpr StrField recordDate{off::recordDate, 8};
constexpr StrField bbsStartDate{off::bbsStartDate, 18};
constexpr StrField dropToDosPassword{off::dropToDosPassword, 28};
constexpr StrField sysopName{off::sysopName, 30};
constexpr StrField sysopUserName{off::sysopUserName, 30};
}  // namespace str

// The sysop name a new file carries until the sysop enters one; shown as "Unconfigured".
constexpr std::string_view kUnconfiguredSysopName = "Not";

class SystemRecord {
 public:
  using Image = std::array<uint8_t, kSystemRecordSize>;

  SystemRecord() { bytes_.fill(0); }
  explicit SystemRecord(const Image& image) : bytes_(image) {}

  const Image& bytes() const { return bytes_; }
  Image& bytes() { return bytes_; }

  uint8_t U8(int offset) const { return bytes_[offset]; }
  void SetU8(int offset, uint8_t v) { bytes_[offset] = v; }
  uint16_t U16(int offset) const;
  void SetU16(int offset, uint16_t v);
  int16_t I16(int offset) const { return static_cast<int16_t>(U16(offset)); }
  void SetI16(int offset, int16_t v) { SetU16(offset, static_cast<uint16_t>(v)); }
  int32_t I32(int offset) const;
  void SetI32(int offset, int32_t v);
  // The text of a string field: at most its capacity characters, whatever the length byte says.
  std::string Str(StrField f) const;
  // Stores text cut to the field's capacity; bytes after the new length are left as they were.
  void SetStr(StrField f, std::string_view text);

  friend bool operator==(const SystemRecord&, const SystemRecord&) = default;

 private:
  Image bytes_;
};

// The record a new file gets: the default of every field, reserved bytes zero, both dates set
// to the given day (MM-DD-YY).
SystemRecord DefaultSystemRecord(std::string_view today);

// The fixed offset of the password scrambling. The BBS undoes the scrambling with the same value
// when it checks the drop-to-DOS password, so it must never change.
constexpr uint8_t kPasswordScrambleOffset = 42;

// Scrambles the drop-to-DOS password as it is stored: the character at 1-based position k becomes
// (code + k + offset) mod 256 for odd k and (code + k - offset) mod 256 for even k. This only
// keeps the password from being read at a glance in the file; it is not encryption.
std::string ScrambleText(std::string_view plain);
// Undoes ScrambleText (what the BBS does when it checks the password).
std::string UnscrambleText(std::string_view stored);

}  // namespace twsyscfg
