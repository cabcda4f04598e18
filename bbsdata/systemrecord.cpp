/*
 * Supplies the system record of a new file, merges an edited record with the one on disk, and
 * scrambles or unscrambles the drop-to-DOS password. The merge depends on a table of start offsets
 * that must match the header's layout. Both password directions share one helper and differ only
 * in sign, so they stay exact inverses.
 */
#include "bbsdata/systemrecord.h"

#include <algorithm>
#include <iterator>

namespace bbsdata {

SystemRecord DefaultSystemRecord(std::string_view today) {
  // The day's counters, the caller number and the password length are not set below and stay zero.
  SystemRecord r;
  r.setNoKeyTimeLimit(3);
  r.setDailyTimeLimit(60);
  r.setDailyLogonLimit(10);
  r.setLogonTimeLimit(45);
  r.setSysopSecurity(50);
  r.setNewUserSecurity(10);
  r.setNewUserFirstDayTime(30);
  r.setUploadDiskSpace(100);
  r.setMaxUsers(500);
  r.setFileDescriptionLines(1);
  r.setRecordDate(today);
  r.setBbsStartDate(today);
  r.setSysopName(kUnconfiguredSysopName);
  r.setSysopUserName("Sysop");
  r.setUsPhoneFormat(true);
  r.setConvertFileDescription(true);
  r.setNumberOfNodes(1);
  r.setTestFilesOnBoot(true);
  r.setNewUserDefaultProtocol(true);
  r.setRatioViolationSecurity(5);
  r.setRequireBirthdate(true);
  r.setComprehensiveUploadSearch(true);
  r.setDoorReturnPassword(true);
  r.setRipGraphics(true);
  return r;
}

namespace {

using namespace sysoff;

// Where each field and each reserved run of the record begins, in order; each runs up to the next.
constexpr int kFieldStarts[] = {
    kNoKeyTimeLimit,
    kCallsToday,
    kMessagesToday,
    kUploadsToday,
    kDownloadsToday,
    kDailyTimeLimit,
    kDailyLogonLimit,
    kLogonTimeLimit,
    kSysopSecurity,
    kNewUserSecurity,
    kNewUserFirstDayTime,
    kUploadDiskSpace,
    kMaxUsers,
    kFileDescriptionLines,
    kSearchCdRomListings,
    kReserved29,
    kCallerNumber,
    kRecordDate,
    kBbsStartDate,
    kDropToDosPassword,
    kSysopName,
    kSysopUserName,
    kUsPhoneFormat,
    kConvertFileDescription,
    kReserved156,
    kUploadedByDescription,
    kPasswordFailureComment,
    kNumberOfNodes,
    kReserved160,
    kTestFilesOnBoot,
    kScanAllConferences,
    kNewUserDefaultProtocol,
    kRatioViolationSecurity,
    kRequireBirthdate,
    kComprehensiveUploadSearch,
    kDoorReturnPassword,
    kRipGraphics,
    kInternationalChars,
    kReserved171,
    kSystemRecordSize,
};

static_assert(FieldStartsAscend(kFieldStarts, kSystemRecordSize));

// Each shift depends only on the character's position, so a scrambled text cut to the field's
// capacity still unscrambles to the start of the password.
std::string Shift(std::string_view text, int sign) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const int d = (k % 2 == 1) ? kPasswordScrambleOffset : -kPasswordScrambleOffset;
    // Narrowing to uint8_t wraps modulo 256, which keeps the shift reversible: code 250 at
    // position 1 becomes 250 + 43 = 293, stored as 37, and 37 - 43 = -6 wraps back to 250.
    out[i] =
        static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + sign * (k + d)));
  }
  return out;
}

}  // namespace

SystemRecord MergeSystemRecord(const SystemRecord& base, const SystemRecord& mine,
                               const SystemRecord& onDisk) {
  // If calls today was 12 in base and mine but is 15 on disk, 15 is kept.
  return MergeChangedFields(base, mine, onDisk, kFieldStarts);
}

std::string ScrambleText(std::string_view plain) {
  return Shift(plain, +1);
}
std::string UnscrambleText(std::string_view stored) {
  return Shift(stored, -1);
}

}  // namespace bbsdata
