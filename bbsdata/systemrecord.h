// The system record of "TWSYSTEM.DAT": one 256-byte record (record 0) with the BBS-wide limits,
// the day's counters, the sysop's data and a row of feature toggles. All nodes of the BBS run from
// it and the BBS updates its counters. The record is kept as its image (recordimage.h); its fields
// are described once, in `sysfield` and the table `kSystemFields`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bbsdata/recordimage.h"

namespace bbsdata {

constexpr std::string_view kSystemFileName = "TWSYSTEM.DAT";
constexpr uint16_t kSystemRecordSize = 256;

// The fields, in the order they lie in the record (integers little-endian; flags one byte, 0 off,
// 1 on); the ranges are the values twsyscfg takes.
namespace sysfield {
using enum toolkit::FieldType;
constexpr int32_t kAny = INT32_MAX;
constexpr Field kNoKeyTimeLimit{0, kByte, 0, 3, 9};
constexpr Field kCallsToday{1, kU16, 0, 0, kAny};
constexpr Field kMessagesToday{3, kU16, 0, 0, kAny};
constexpr Field kUploadsToday{5, kU16, 0, 0, kAny};
constexpr Field kDownloadsToday{7, kU16, 0, 0, kAny};
constexpr Field kDailyTimeLimit{9, kU16, 0, 0, kAny};
constexpr Field kDailyLogonLimit{11, kU16, 0, 0, kAny};
constexpr Field kLogonTimeLimit{13, kU16, 0, 0, kAny};
constexpr Field kSysopSecurity{15, kU16, 0, 0, kAny};
constexpr Field kNewUserSecurity{17, kU16, 0, 0, kAny};
constexpr Field kNewUserFirstDayTime{19, kU16, 0, 0, kAny};
constexpr Field kUploadDiskSpace{21, kI32, 0, 0, kAny};  // in K
constexpr Field kMaxUsers{25, kU16, 0, 0, kAny};
constexpr Field kFileDescriptionLines{27, kByte, 0, 1, 4};
constexpr Field kSearchCdRomListings{28, kFlag};
constexpr Field kReserved29{29, kReserved, 2};
constexpr Field kCallerNumber{31, kI32, 0, 0, kAny};
constexpr Field kRecordDate{35, kText, 8};  // MM-DD-YY
constexpr Field kBbsStartDate{44, kText, 18};
constexpr Field kDropToDosPassword{63, kText, 28};  // scrambled (ScrambleText)
constexpr Field kSysopName{92, kText, 30};
constexpr Field kSysopUserName{123, kText, 30};
constexpr Field kUsPhoneFormat{154, kFlag};
constexpr Field kConvertFileDescription{155, kFlag};
constexpr Field kReserved156{156, kReserved, 1};
constexpr Field kUploadedByDescription{157, kFlag};
constexpr Field kPasswordFailureComment{158, kFlag};
// One byte: an entry above 255 is refused rather than cut to 8 bits.
constexpr Field kNumberOfNodes{159, kByte, 0, 0, 255};
constexpr Field kReserved160{160, kReserved, 1};
constexpr Field kTestFilesOnBoot{161, kFlag};
constexpr Field kScanAllConferences{162, kFlag};
constexpr Field kNewUserDefaultProtocol{163, kFlag};
constexpr Field kRatioViolationSecurity{164, kI16, 0, 0, kAny};
constexpr Field kRequireBirthdate{166, kFlag};
constexpr Field kComprehensiveUploadSearch{167, kFlag};
constexpr Field kDoorReturnPassword{168, kFlag};
constexpr Field kRipGraphics{169, kFlag};
constexpr Field kInternationalChars{170, kFlag};
constexpr Field kReserved171{171, kReserved, 85};
}  // namespace sysfield

// The record's table: every field and reserved run, in order.
inline constexpr Field kSystemFields[] = {
    sysfield::kNoKeyTimeLimit,
    sysfield::kCallsToday,
    sysfield::kMessagesToday,
    sysfield::kUploadsToday,
    sysfield::kDownloadsToday,
    sysfield::kDailyTimeLimit,
    sysfield::kDailyLogonLimit,
    sysfield::kLogonTimeLimit,
    sysfield::kSysopSecurity,
    sysfield::kNewUserSecurity,
    sysfield::kNewUserFirstDayTime,
    sysfield::kUploadDiskSpace,
    sysfield::kMaxUsers,
    sysfield::kFileDescriptionLines,
    sysfield::kSearchCdRomListings,
    sysfield::kReserved29,
    sysfield::kCallerNumber,
    sysfield::kRecordDate,
    sysfield::kBbsStartDate,
    sysfield::kDropToDosPassword,
    sysfield::kSysopName,
    sysfield::kSysopUserName,
    sysfield::kUsPhoneFormat,
    sysfield::kConvertFileDescription,
    sysfield::kReserved156,
    sysfield::kUploadedByDescription,
    sysfield::kPasswordFailureComment,
    sysfield::kNumberOfNodes,
    sysfield::kReserved160,
    sysfield::kTestFilesOnBoot,
    sysfield::kScanAllConferences,
    sysfield::kNewUserDefaultProtocol,
    sysfield::kRatioViolationSecurity,
    sysfield::kRequireBirthdate,
    sysfield::kComprehensiveUploadSearch,
    sysfield::kDoorReturnPassword,
    sysfield::kRipGraphics,
    sysfield::kInternationalChars,
    sysfield::kReserved171,
};
static_assert(toolkit::FieldsTile(kSystemFields, kSystemRecordSize));

// The sysop name a new file carries until the sysop enters one; shown as "Unconfigured".
constexpr std::string_view kUnconfiguredSysopName = "Not";

// Typed access to the fields the programs read by name; the editor reaches the others through
// its tables of descriptors.
class SystemRecord : public RecordImage<kSystemRecordSize> {
 public:
  using RecordImage::RecordImage;

  uint8_t fileDescriptionLines() const {
    return static_cast<uint8_t>(Number(sysfield::kFileDescriptionLines));
  }
  void setFileDescriptionLines(uint8_t v) { SetNumber(sysfield::kFileDescriptionLines, v); }
  bool convertFileDescription() const { return Number(sysfield::kConvertFileDescription) != 0; }
  void setConvertFileDescription(bool v) { SetNumber(sysfield::kConvertFileDescription, v); }
  // As stored, scrambled (ScrambleText).
  std::string dropToDosPassword() const { return Str(sysfield::kDropToDosPassword); }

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
