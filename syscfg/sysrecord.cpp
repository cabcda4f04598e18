/*
 * Builds the record for a new file, merges an edited record with the one on disk, and scrambles
 * the password text. The merge works on whole runs of bytes taken from one table of field starts,
 * whose order is checked at compile time. Scrambling and unscrambling are the same shift with
 * opposite signs. Nothing here opens a file or keeps state between calls.
 */
#include "syscfg/sysrecord.h"

#include <algorithm>
#include <iterator>

namespace twsyscfg {

// Expects MM-DD-YY, which fills the 8 characters of recordDate exactly. A field not set below
// keeps what a freshly constructed record holds.
SystemRecord DefaultSystemRecord(std::string_view today) {
  SystemRecord r;
  r.SetU8(off::noKeyTimeLimit, 3);
  r.SetU16(off::dailyTimeLimit, 60);
  r.SetU16(off::dailyLogonLimit, 10);
  r.SetU16(off::logonTimeLimit, 45);
  r.SetU16(off::sysopSecurity, 50);
  r.SetU16(off::newUserSecurity, 10);
  r.SetU16(off::newUserFirstDayTime, 30);
  r.SetI32(off::uploadDiskSpace, 100);
  r.SetU16(off::maxUsers, 500);
  r.SetU8(off::fileDescriptionLines, 1);
  r.SetStr(str::recordDate, today);
  r.SetStr(str::bbsStartDate, today);
  r.SetStr(str::sysopName, kUnconfiguredSysopName);
  r.SetStr(str::sysopUserName, "Sysop");
  r.SetU8(off::usPhoneFormat, 1);
  r.SetU8(off::convertFileDescription, 1);
  r.SetU8(off::numberOfNodes, 1);
  r.SetU8(off::testFilesOnBoot, 1);
  r.SetU8(off::newUserDefaultProtocol, 1);
  r.SetI16(off::ratioViolationSecurity, 5);
  r.SetU8(off::requireBirthdate, 1);
  r.SetU8(off::comprehensiveUploadSearch, 1);
  r.SetU8(off::doorReturnPassword, 1);
  r.SetU8(off::ripGraphics, 1);
  return r;
}

namespace {

// Where each field and each reserved run of the record begins, in order; each runs up to the next.
constexpr int kFieldStarts[] = {
    off::noKeyTimeLimit,
    off::callsToday,
    off::messagesToday,
    off::uploadsToday,
    off::downloadsToday,
    off::dailyTimeLimit,
    off::dailyLogonLimit,
    off::logonTimeLimit,
    off::sysopSecurity,
    off::newUserSecurity,
    off::newUserFirstDayTime,
    off::uploadDiskSpace,
    off::maxUsers,
    off::fileDescriptionLines,
    off::searchCdRomListings,
    29,  // reserved
    off::callerNumber,
    off::recordDate,
    off::bbsStartDate,
    off::dropToDosPassword,
    off::sysopName,
    off::sysopUserName,
    off::usPhoneFormat,
    off::convertFileDescription,
    156,  // reserved
    off::uploadedByDescription,
    off::passwordFailureComment,
    off::numberOfNodes,
    160,  // reserved
    off::testFilesOnBoot,
    off::scanAllConferences,
    off::newUserDefaultProtocol,
    off::ratioViolationSecurity,
    off::requireBirthdate,
    off::comprehensiveUploadSearch,
    off::doorReturnPassword,
    off::ripGraphics,
    off::internationalChars,
    171,  // reserved up to the end
    kSystemRecordSize,
};

// Strictly rising starts make each run non-empty, and a first start of 0 leaves no byte before the
// table. A forgotten field still compiles: without callsToday the first run would be bytes 0 to 2,
// and an edited noKeyTimeLimit would put back an old call count.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kFieldStarts); ++i)
    if (kFieldStarts[i] <= kFieldStarts[i - 1]) return false;
  return kFieldStarts[0] == 0;
}
static_assert(Ascending());

// The shift depends on the position, so text must begin at the first character of the password.
// "AB" becomes 65+1+42=108 and 66+2-42=26; sign -1 takes 43 off and adds 40 again. The cast to
// uint8_t wraps, so 250 in first place gives 293-256=37.
std::string Shift(std::string_view text, int sign) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const int d = (k % 2 == 1) ? kPasswordScrambleOffset : -kPasswordScrambleOffset;
    out[i] =
        static_cast<char>(static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + sign * (k + d)));
  }
  return out;
}

}  // namespace

// When both sides changed the same field, mine wins. A field set back to its base value counts as
// unchanged and takes the value on disk.
SystemRecord MergeSystemRecord(const SystemRecord& base, const SystemRecord& mine,
                               const SystemRecord& onDisk) {
  SystemRecord out = onDisk;
  // The last entry only closes the run before it, so the loop stops one short.
  for (size_t i = 0; i + 1 < std::size(kFieldStarts); ++i) {
    const auto from = static_cast<size_t>(kFieldStarts[i]);
    const auto to = static_cast<size_t>(kFieldStarts[i + 1]);
    // 60 and 316 differ only in the high byte, yet both bytes are copied. Over 90 on disk, the
    // high byte alone would make 346.
    const bool changed = !std::equal(mine.bytes().begin() + from, mine.bytes().begin() + to,
                                     base.bytes().begin() + from);
    if (changed)
      std::copy(mine.bytes().begin() + from, mine.bytes().begin() + to, out.bytes().begin() + from);
  }
  return out;
}

// The result has the same length but may hold zero bytes: "(" in second place gives 40+2-42=0. It
// must be kept with its length, not as a C string.
std::string ScrambleText(std::string_view plain) {
  return Shift(plain, +1);
}
std::string UnscrambleText(std::string_view stored) {
  return Shift(stored, -1);
}

}  // namespace twsyscfg
