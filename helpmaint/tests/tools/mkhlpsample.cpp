// Writes the sample help file of the demo BBS: mkhlpsample <host path of TARNWICK.HLP>.
#include <cstdio>
#include <string>
#include <vector>

#include "helpmaint/helprecord.h"

namespace {

// The place in the list decides the topic: the first entry becomes record 1, the tenth record 10.
// Each entry needs six strings, because main reads indexes 0 to 5 without a check, and a text over
// 60 characters would be cut. ";" stores a blank row and "\\" a line that is not shown.
const std::vector<std::vector<std::string>> kTopics = {
    {"Pages the sysop to chat with you. If the sysop is near the",
     "console you will be joined in a moment; if not, leave a",
     "comment instead so that your question is not lost.", ";", "\\", "\\"},
    {"Ends your call. You will be asked once more before the line",
     "is dropped, so that a stray key does not hang you up.", ";",
     "Thank you for calling - come back soon!", "\\", "\\"},
    {"Switches between full menus and the short command prompt.",
     "Experienced callers save time with the short prompt; the",
     "full menu can be brought back at any moment with ?.", "\\", "\\", "\\"},
    {"Opens the sysop section. Only callers with the sysop's", "security level see this command.",
     "\\", "\\", "\\", "\\"},
    {"A command the sysop of this board has set up on the file",
     "menu. Ask the sysop what it does here.", "\\", "\\", "\\", "\\"},
    {"A command the sysop of this board has set up on the main",
     "menu. Ask the sysop what it does here.", "\\", "\\", "\\", "\\"},
    {"Chooses the file area you work in. Listing, finding and",
     "downloading all use the area you chose last.", ";",
     "Type the area number, or press Enter to see the list.", "\\", "\\"},
    {"Lists the files of the current area with their size, date",
     "and description. Press S to stop the list or P to pause.", "\\", "\\", "\\", "\\"},
    {"Removes a file you uploaded yourself from the area. Files",
     "uploaded by others can only be erased by the sysop.", "\\", "\\", "\\", "\\"},
    {"Sends a file from this board to your computer. Choose a",
     "transfer protocol your terminal program knows; ZMODEM is", "the fastest where it is offered.",
     ";", "Your download time is counted against your daily limit.", "\\"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkhlpsample FILE\n");
    return 2;
  }
  // Replaces a file that is already there.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (const auto& lines : kTopics) {
    helpmaint::HelpRecord rec{};
    for (int n = 1; n <= helpmaint::kHelpLinesPerRecord; ++n)
      helpmaint::SetLineText(helpmaint::LineOf(rec, n), lines[static_cast<size_t>(n - 1)]);
    // Records follow each other without a header, so record n starts at byte (n - 1) * 366 and the
    // ten topics make 3660 bytes.
    if (std::fwrite(&rec, sizeof rec, 1, out) != 1) {
      // The message comes before fclose, which could change errno.
      std::perror(argv[1]);
      std::fclose(out);
      return 1;
    }
  }
  // Buffered bytes may reach the disk only now, so a full disk can show up here first, and the
  // result has to count towards the exit code.
  return std::fclose(out) == 0 ? 0 : 1;
}
