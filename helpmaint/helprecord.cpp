/*
 * Translates between the fixed help record on disk and the text the maintainer works with, and
 * names the topic at each record position. LineOf picks one of the six stored lines, LineText and
 * SetLineText convert it from and to a string, and VisibleHelpRows uses the first two to build
 * what a record shows.
 */
#include "helpmaint/helprecord.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace helpmaint {
namespace {

// Member pointers let LineOf choose a line by number although the record has six separate fields.
constexpr HelpLine HelpRecord::*kLines[kHelpLinesPerRecord] = {
    &HelpRecord::line1, &HelpRecord::line2, &HelpRecord::line3,
    &HelpRecord::line4, &HelpRecord::line5, &HelpRecord::line6};

// The order is the data: entry 0 is the title of record 1, so inserting or moving a title renames
// the topics after it.
constexpr std::array<std::string_view, kMaxHelpRecords> kTopicTitles = {
    "Page The Sysop",
    "Goodbye & Log Off",
    "Expert Level",
    "Go To Sysop Section",
    "Sysop Configurable Feature - File Menu",
    "Sysop Configurable Feature - Main Menu",
    "Change File Area",
    "List Files",
    "Erase A File",
    "Download A File",
    "Read A Textfile",
    "Jump/File Section To Message Section",
    "Quit To Main Menu",
    "View A File Archive",
    "New Files",
    "File Description Text Search",
    "Find A File",
    "? Help",
    "Help With File Protocols",
    "Upload A File",
    "Jump/Main Menu to Message Section",
    "Jump/Main Menu To File Section",
    "Bulletins",
    "Comment To Sysop",
    "List Users",
    "Locate A User",
    "Initial Welcome",
    "System Information",
    "Newsletter",
    "Your Statistics",
    "Other BBS Names & Number",
    "Add To BBS List",
    "Questionnaire Menu",
    "Browse Messages",
    "Change Message Conference",
    "Read Messages",
    "Hurry-Scan Messages",
    "Enter A Message",
    "Your Messages",
    "Message Text Search",
    "Jump/Message Section To File Menu",
    "Jump/Message Section To Main Menu",
    "Add To Batch",
    "View Tagged/Queued List",
    "Begin File Transfer",
    "Remove File From Batch Queue",
    "Start New Batch Queue",
    "Quit Batch",
    "Batch Help",
    "TARNWICK Doors",
    "Non-Stop Message Capture",
    "Sysop Configurable Feature - Message Menu",
    "Alter Message Conference Queue",
    "Shuffle Files",
    "ORBELL (QWK Mail System)",
};

}  // namespace

HelpLine& LineOf(HelpRecord& rec, int n) {
  // Numbers outside 1..6 go to the nearest line, 0 to the first and 9 to the sixth, so the table
  // is never read out of bounds.
  return rec.*kLines[std::clamp(n, 1, 6) - 1];
}
const HelpLine& LineOf(const HelpRecord& rec, int n) {
  return rec.*kLines[std::clamp(n, 1, 6) - 1];
}

std::string LineText(const HelpLine& line) {
  const size_t len = std::min<size_t>(line.length, kHelpLineCapacity);
  return std::string(reinterpret_cast<const char*>(line.text), len);
}

void SetLineText(HelpLine& line, std::string_view text) {
  const size_t len = std::min<size_t>(text.size(), kHelpLineCapacity);
  // Clearing first leaves no old characters behind a shorter text, which matters because
  // ChangeHelpRecord compares whole records byte by byte. The text must not point into this same
  // line, or it would be wiped before it is copied.
  std::memset(line.text, 0, sizeof line.text);
  std::memcpy(line.text, text.data(), len);
  line.length = static_cast<uint8_t>(len);
}

std::string_view TopicTitle(int position) {
  if (position < 1 || position > kMaxHelpRecords) return "Unknown";
  return kTopicTitles[static_cast<size_t>(position - 1)];
}

// Returns at most six rows. Lines "A", "\x", ";y", "B" and two empty ones give five: "A", an empty
// row, "B" and two more empty rows.
std::vector<std::string> VisibleHelpRows(const HelpRecord& rec) {
  std::vector<std::string> rows;
  for (int n = 1; n <= kHelpLinesPerRecord; ++n) {
    std::string text = LineText(LineOf(rec, n));
    if (!text.empty() && text[0] == '\\') continue;
    if (!text.empty() && text[0] == ';') text.clear();
    rows.push_back(std::move(text));
  }
  return rows;
}

}  // namespace helpmaint
