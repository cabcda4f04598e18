// "TARNWICK.HLP": one 366-byte record per help topic, six lines of at most 60 characters each.
// A record stores no topic number; its topic is its position in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helpmaint {

constexpr char kHelpFileName[] = "TARNWICK.HLP";
constexpr int kHelpLineCapacity = 60;
constexpr int kHelpLinesPerRecord = 6;
constexpr int kHelpRecordSize = 366;
// The maintainer adds no record beyond this one; files written elsewhere may hold more.
constexpr int kMaxHelpRecords = 55;

// One line as stored: a length byte, then the character bytes (code page 437). Bytes beyond the
// length carry no meaning.
struct HelpLine {
  uint8_t length;
  uint8_t text[kHelpLineCapacity];
};

// The record exactly as it lies on disk.
struct HelpRecord {
  HelpLine line1;
  HelpLine line2;
  HelpLine line3;
  HelpLine line4;
  HelpLine line5;
  HelpLine line6;
};
static_assert(sizeof(HelpLine) == 61);
static_assert(sizeof(HelpRecord) == kHelpRecordSize);
static_assert(offsetof(HelpRecord, line6) == 305);

// Line n (1..6) of a record.
HelpLine& LineOf(HelpRecord& rec, int n);
const HelpLine& LineOf(const HelpRecord& rec, int n);

// The text of a line; a length byte above 60 (a damaged file) gives the 60 bytes there are.
std::string LineText(const HelpLine& line);
// Stores text cut to 60 characters; the bytes after it are zeroed.
void SetLineText(HelpLine& line, std::string_view text);

// The title of the topic at a 1-based record position; "Unknown" outside 1..55.
std::string_view TopicTitle(int position);

// The rows a record shows: a line beginning with "\" is left out, one beginning with ";" shows as
// an empty row, any other line (an empty one too) as it stands.
std::vector<std::string> VisibleHelpRows(const HelpRecord& rec);

}  // namespace helpmaint
