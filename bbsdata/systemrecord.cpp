/*
 * Builds the system record for a new file, merges an edited record with the one on disk, and
 * scrambles or restores password text. Scrambling and unscrambling share one routine that differs
 * only in sign, so a change to it affects both directions together.
 */
#include "bbsdata/systemrecord.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace bbsdata {

SystemRecord DefaultSystemRecord(std::string_view today) {
  using namespace sysfield;
  SystemRecord r;
  // Fields not listed here or set below, such as the day's counters and the drop-to-DOS password,
  // keep the constructor's zeros.
  const std::pair<Field, int32_t> numbers[] = {
      {kNoKeyTimeLimit, 3},         {kDailyTimeLimit, 60},   {kDailyLogonLimit, 10},
      {kLogonTimeLimit, 45},        {kSysopSecurity, 50},    {kNewUserSecurity, 10},
      {kNewUserFirstDayTime, 30},   {kUploadDiskSpace, 100}, {kMaxUsers, 500},
      {kFileDescriptionLines, 1},   {kUsPhoneFormat, 1},     {kConvertFileDescription, 1},
      {kNumberOfNodes, 1},          {kTestFilesOnBoot, 1},   {kNewUserDefaultProtocol, 1},
      {kRatioViolationSecurity, 5}, {kRequireBirthdate, 1},  {kComprehensiveUploadSearch, 1},
      {kDoorReturnPassword, 1},     {kRipGraphics, 1},
  };
  for (const auto& [field, value] : numbers) r.SetNumber(field, value);
  r.SetStr(kRecordDate, today);
  r.SetStr(kBbsStartDate, today);
  r.SetStr(kSysopName, kUnconfiguredSysopName);
  r.SetStr(kSysopUserName, "Sysop");
  return r;
}

namespace {

std::string Shift(std::string_view text, int sign) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    // With sign +1, "AB" gives 65 + 1 + 42 = 108 and 66 + 2 - 42 = 26; sign -1 subtracts the same
    // amounts.
    const int d = (k % 2 == 1) ? kPasswordScrambleOffset : -kPasswordScrambleOffset;
    // The cast wraps modulo 256, so nothing is lost: code 250 at position 1 becomes 293 - 256 =
    // 37, and 37 - 43 = -6 wraps back to 250.
    out[i] =
        static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + sign * (k + d)));
  }
  return out;
}

}  // namespace

SystemRecord MergeSystemRecord(const SystemRecord& base, const SystemRecord& mine,
                               const SystemRecord& onDisk) {
  return MergeChangedFields(base, mine, onDisk, std::span<const Field>(kSystemFields));
}

std::string ScrambleText(std::string_view plain) {
  return Shift(plain, +1);
}
std::string UnscrambleText(std::string_view stored) {
  return Shift(stored, -1);
}

}  // namespace bbsdata
