// "TWGUESS.TOP", the top-ten list that every node's door shares: ten lines of 45 characters,
// best first, each "NNN Tries" and the player's name padded on the left with dots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace guess {

constexpr int kTopEntries = 10;
constexpr size_t kEntryWidth = 45;
constexpr std::string_view kTopFileName = "TWGUESS.TOP";
constexpr std::string_view kPlaceholder = "100 Tries.............YOUR NAME COULD BE HERE";
// The most tries a list entry can hold: its score is kept in 8 bits.
constexpr int kMaxScore = 255;

struct TopEntry {
  std::string text;
  uint8_t score = 0;
};
using TopTable = std::array<TopEntry, kTopEntries>;

// The score of an entry: the number in its first three characters (leading spaces allowed). A
// line that has no number there, or a negative one, scores as the worst possible entry, so that
// the next game replaces it; a number above 255 is held as 255.
uint8_t ScoreOf(std::string_view text);

// A line of the file as it is kept and shown: at most 45 characters, control bytes as "?".
std::string CleanLine(std::string_view line);

// Ten placeholder entries.
TopTable PlaceholderTable();

// The entry of a game: tries right-aligned in 3 columns, " Tries", and the name cut to 25
// characters, upper-cased and padded on the left with dots to 36.
TopEntry MakeEntry(int tries, std::string_view userName);

// True when the game beats at least one entry (a tie with the worst does not). A game of more
// tries than a score can hold never does.
bool Qualifies(const TopTable& table, int tries);

// Stable sort, best (fewest tries) first; equal scores keep their order.
void SortTable(TopTable& table);

// Fills a table from the file's bytes: the first ten lines, the rest ignored, missing lines as
// placeholders. Reading stops at a 0x1A.
TopTable ParseTopFile(std::string_view bytes);
std::string FormatTopFile(const TopTable& table);

// Creates the missing list empty; one that exists by now (another node may have saved a list a
// moment ago) is left as it is. False when it is neither there nor made.
bool CreateListIfMissing(std::string_view dosName);

// Erases what a saver killed in the instant of putting its list in place left beside the list (a
// temporary file that no living node holds); the door does it when it starts.
void ClearAfterKilledSaves(std::string_view dosName);

enum class SaveResult { kSaved, kNotQualified, kBusy, kFailed };

// Enters a game into the file as it is now: the file is held against other savers (the writer's
// turn, retried every 500 ms for 10 seconds), the entry merged into the list it holds and the
// whole list put in its place at once (a whole-file write), so readers see the old list or the
// new one, never part. All through the DOS file services: a link is followed only into the
// drives, and a list that is read-only or on a read-only drive is not written.
SaveResult SaveEntry(std::string_view dosName, const TopEntry& entry);

}  // namespace guess
