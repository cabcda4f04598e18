// The system record of "TWSYSTEM.DAT": one 256-byte record (record 0) with the BBS-wide limits,
// the day's counters, the sysop's data and a row of feature toggles. All nodes of the BBS run from
// it and the BBS updates its counters. The record is kept as its image (recordimage.h); the
// accessors decode and encode the fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/recordimage.h"

namespace bbsdata {

constexpr std::string_view kSystemFileName = "TWSYSTEM.DAT";
constexpr uint16_t kSystemRecordSize = 256;

// Byte offsets of the fields (integers little-endian; flags one byte, 0 off, 1 on).
namespace sysoff {
constexpr int kNoKeyTimeLimit = 0;  // byte, 3..9
constexpr int kCallsToday = 1;      // unsigned 16
constexpr int kMessagesToday = 3;
constexpr int kUploadsToday = 5;
constexpr int kDownloadsToday = 7;
constexpr int kDailyTimeLimit = 9;
constexpr int kDailyLogonLimit = 11;
constexpr int kLogonTimeLimit = 13;
constexpr int kSysopSecurity = 15;
constexpr int kNewUserSecurity = 17;
constexpr int kNewUserFirstDayTime = 19;
constexpr int kUploadDiskSpace = 21;       // signed 32, in K
constexpr int kMaxUsers = 25;              // unsigned 16
constexpr int kFileDescriptionLines = 27;  // byte, 1..4
constexpr int kSearchCdRomListings = 28;
constexpr int kReserved29 = 29;         // 29..30
constexpr int kCallerNumber = 31;       // signed 32
constexpr int kRecordDate = 35;         // string[8]
constexpr int kBbsStartDate = 44;       // string[18]
constexpr int kDropToDosPassword = 63;  // string[28], scrambled
constexpr int kSysopName = 92;          // string[30]
constexpr int kSysopUserName = 123;     // string[30]
constexpr int kUsPhoneFormat = 154;
constexpr int kConvertFileDescription = 155;
constexpr int kReserved156 = 156;
constexpr int kUploadedByDescription = 157;
constexpr int kPasswordFailureComment = 158;
constexpr int kNumberOfNodes = 159;  // byte
constexpr int kReserved160 = 160;
constexpr int kTestFilesOnBoot = 161;
constexpr int kScanAllConferences = 162;
constexpr int kNewUserDefaultProtocol = 163;
constexpr int kRatioViolationSecurity = 164;  // signed 16
constexpr int kRequireBirthdate = 166;
constexpr int kComprehensiveUploadSearch = 167;
constexpr int kDoorReturnPassword = 168;
constexpr int kRipGraphics = 169;
constexpr int kInternationalChars = 170;
constexpr int kReserved171 = 171;  // 171..255
}  // namespace sysoff

// The string fields.
namespace sysstr {
constexpr StrField kRecordDate{sysoff::kRecordDate, 8};
constexpr StrField kBbsStartDate{sysoff::kBbsStartDate, 18};
constexpr StrField kDropToDosPassword{sysoff::kDropToDosPassword, 28};
constexpr StrField kSysopName{sysoff::kSysopName, 30};
constexpr StrField kSysopUserName{sysoff::kSysopUserName, 30};
}  // namespace sysstr

// The sysop name a new file carries until the sysop enters one; shown as "Unconfigured".
constexpr std::string_view kUnconfiguredSysopName = "Not";

class SystemRecord : public RecordImage<kSystemRecordSize> {
 public:
  using RecordImage::RecordImage;

  // Limits and counters.
  uint8_t noKeyTimeLimit() const { return U8(sysoff::kNoKeyTimeLimit); }
  void setNoKeyTimeLimit(uint8_t v) { SetU8(sysoff::kNoKeyTimeLimit, v); }
  uint16_t callsToday() const { return U16(sysoff::kCallsToday); }
  void setCallsToday(uint16_t v) { SetU16(sysoff::kCallsToday, v); }
  uint16_t messagesToday() const { return U16(sysoff::kMessagesToday); }
  void setMessagesToday(uint16_t v) { SetU16(sysoff::kMessagesToday, v); }
  uint16_t uploadsToday() const { return U16(sysoff::kUploadsToday); }
  void setUploadsToday(uint16_t v) { SetU16(sysoff::kUploadsToday, v); }
  uint16_t downloadsToday() const { return U16(sysoff::kDownloadsToday); }
  void setDownloadsToday(uint16_t v) { SetU16(sysoff::kDownloadsToday, v); }
  uint16_t dailyTimeLimit() const { return U16(sysoff::kDailyTimeLimit); }
  void setDailyTimeLimit(uint16_t v) { SetU16(sysoff::kDailyTimeLimit, v); }
  uint16_t dailyLogonLimit() const { return U16(sysoff::kDailyLogonLimit); }
  void setDailyLogonLimit(uint16_t v) { SetU16(sysoff::kDailyLogonLimit, v); }
  uint16_t logonTimeLimit() const { return U16(sysoff::kLogonTimeLimit); }
  void setLogonTimeLimit(uint16_t v) { SetU16(sysoff::kLogonTimeLimit, v); }
  uint16_t sysopSecurity() const { return U16(sysoff::kSysopSecurity); }
  void setSysopSecurity(uint16_t v) { SetU16(sysoff::kSysopSecurity, v); }
  uint16_t newUserSecurity() const { return U16(sysoff::kNewUserSecurity); }
  void setNewUserSecurity(uint16_t v) { SetU16(sysoff::kNewUserSecurity, v); }
  uint16_t newUserFirstDayTime() const { return U16(sysoff::kNewUserFirstDayTime); }
  void setNewUserFirstDayTime(uint16_t v) { SetU16(sysoff::kNewUserFirstDayTime, v); }
  int32_t uploadDiskSpace() const { return I32(sysoff::kUploadDiskSpace); }  // in K
  void setUploadDiskSpace(int32_t v) { SetI32(sysoff::kUploadDiskSpace, v); }
  uint16_t maxUsers() const { return U16(sysoff::kMaxUsers); }
  void setMaxUsers(uint16_t v) { SetU16(sysoff::kMaxUsers, v); }
  uint8_t fileDescriptionLines() const { return U8(sysoff::kFileDescriptionLines); }
  void setFileDescriptionLines(uint8_t v) { SetU8(sysoff::kFileDescriptionLines, v); }
  int32_t callerNumber() const { return I32(sysoff::kCallerNumber); }
  void setCallerNumber(int32_t v) { SetI32(sysoff::kCallerNumber, v); }
  uint8_t numberOfNodes() const { return U8(sysoff::kNumberOfNodes); }
  void setNumberOfNodes(uint8_t v) { SetU8(sysoff::kNumberOfNodes, v); }
  int16_t ratioViolationSecurity() const { return I16(sysoff::kRatioViolationSecurity); }
  void setRatioViolationSecurity(int16_t v) { SetI16(sysoff::kRatioViolationSecurity, v); }

  // Texts (a setter cuts the text to the field's capacity).
  std::string recordDate() const { return Str(sysstr::kRecordDate); }  // MM-DD-YY
  void setRecordDate(std::string_view v) { SetStr(sysstr::kRecordDate, v); }
  std::string bbsStartDate() const { return Str(sysstr::kBbsStartDate); }
  void setBbsStartDate(std::string_view v) { SetStr(sysstr::kBbsStartDate, v); }
  // As stored, scrambled (ScrambleText).
  std::string dropToDosPassword() const { return Str(sysstr::kDropToDosPassword); }
  void setDropToDosPassword(std::string_view v) { SetStr(sysstr::kDropToDosPassword, v); }
  std::string sysopName() const { return Str(sysstr::kSysopName); }
  void setSysopName(std::string_view v) { SetStr(sysstr::kSysopName, v); }
  std::string sysopUserName() const { return Str(sysstr::kSysopUserName); }
  void setSysopUserName(std::string_view v) { SetStr(sysstr::kSysopUserName, v); }

  // Flags (a flag reads as on for any byte but 0 and is written as 0 or 1).
  bool searchCdRomListings() const { return Flag(sysoff::kSearchCdRomListings); }
  void setSearchCdRomListings(bool v) { SetFlag(sysoff::kSearchCdRomListings, v); }
  bool usPhoneFormat() const { return Flag(sysoff::kUsPhoneFormat); }
  void setUsPhoneFormat(bool v) { SetFlag(sysoff::kUsPhoneFormat, v); }
  bool convertFileDescription() const { return Flag(sysoff::kConvertFileDescription); }
  void setConvertFileDescription(bool v) { SetFlag(sysoff::kConvertFileDescription, v); }
  bool uploadedByDescription() const { return Flag(sysoff::kUploadedByDescription); }
  void setUploadedByDescription(bool v) { SetFlag(sysoff::kUploadedByDescription, v); }
  bool passwordFailureComment() const { return Flag(sysoff::kPasswordFailureComment); }
  void setPasswordFailureComment(bool v) { SetFlag(sysoff::kPasswordFailureComment, v); }
  bool testFilesOnBoot() const { return Flag(sysoff::kTestFilesOnBoot); }
  void setTestFilesOnBoot(bool v) { SetFlag(sysoff::kTestFilesOnBoot, v); }
  bool scanAllConferences() const { return Flag(sysoff::kScanAllConferences); }
  void setScanAllConferences(bool v) { SetFlag(sysoff::kScanAllConferences, v); }
  bool newUserDefaultProtocol() const { return Flag(sysoff::kNewUserDefaultProtocol); }
  void setNewUserDefaultProtocol(bool v) { SetFlag(sysoff::kNewUserDefaultProtocol, v); }
  bool requireBirthdate() const { return Flag(sysoff::kRequireBirthdate); }
  void setRequireBirthdate(bool v) { SetFlag(sysoff::kRequireBirthdate, v); }
  bool comprehensiveUploadSearch() const { return Flag(sysoff::kComprehensiveUploadSearch); }
  void setComprehensiveUploadSearch(bool v) { SetFlag(sysoff::kComprehensiveUploadSearch, v); }
  bool doorReturnPassword() const { return Flag(sysoff::kDoorReturnPassword); }
  void setDoorReturnPassword(bool v) { SetFlag(sysoff::kDoorReturnPassword, v); }
  bool ripGraphics() const { return Flag(sysoff::kRipGraphics); }
  void setRipGraphics(bool v) { SetFlag(sysoff::kRipGraphics, v); }
  bool internationalChars() const { return Flag(sysoff::kInternationalChars); }
  void setInternationalChars(bool v) { SetFlag(sysoff::kInternationalChars, v); }

  friend bool operator==(const SystemRecord&, const SystemRecord&) = default;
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

}  // namespace bbsdata
