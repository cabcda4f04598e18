// The system record of "TWSYSTEM.DAT": one 256-byte record (record 0) with the BBS-wide limits,
// the day's counters, the sysop's data and a row of feature toggles. All nodes of the BBS run from
// it and the BBS updates its counters. The record is kept as its 256-byte image, so that reserved
// bytes, bytes beyond a string's length and every byte the editor does not touch go back to the
// file exactly as they were read; the accessors decode and encode the fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/cfgeditor.h"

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

using tk::StrField;
namespace str {
constexpr StrField recordDate{off::recordDate, 8};
constexpr StrField bbsStartDate{off::bbsStartDate, 18};
constexpr StrField dropToDosPassword{off::dropToDosPassword, 28};
constexpr StrField sysopName{off::sysopName, 30};
constexpr StrField sysopUserName{off::sysopUserName, 30};
}  // namespace str

// The sysop name a new file carries until the sysop enters one; shown as "Unconfigured".
constexpr std::string_view kUnconfiguredSysopName = "Not";

class SystemRecord : public tk::RecordImage<kSystemRecordSize> {
 public:
  using RecordImage::RecordImage;
};

// The record a new file gets: the default of every field, reserved bytes zero, both dates set
// to the given day (MM-DD-YY).
SystemRecord DefaultSystemRecord(std::string_view today);

// The record to write when another program (a BBS node updating the day's counters or the caller
// number) may have changed the file since it was read: every field that the editor changed since
// `base` (the record as last read or written) comes from `mine`, every other field and every
// reserved byte from `onDisk`. Fields are taken whole, so a number is never made of the bytes of
// two different values.
SystemRecord MergeSystemRecord(const SystemRecord& base, const SystemRecord& mine,
                               const SystemRecord& onDisk);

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
