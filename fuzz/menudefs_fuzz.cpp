// Menu definition files as the BBS's sysop may have typed them: the input is a security level
// (two bytes) and a definition file. Every line parses, what it yields stays within its field,
// and every rendition of a section, door and order menu is made of whole, well-formed lines.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzscratch.h"
#include "menumaker/menudefs.h"
#include "menumaker/renditions.h"
#include "platform/dos/dosfile.h"
#include "platform/runtime.h"
#include "toolkit/text.h"

namespace {

using namespace menumaker;

constexpr char kDefName[] = "FUZZ.MNU";

void CheckLevel(std::string_view text) {
  int16_t v = 0;
  if (!ParseLevel(text, &v)) {
    FUZZ_CHECK(v == 0);
    return;
  }
  int16_t again = 1;
  FUZZ_CHECK(ParseLevel(std::to_string(v), &again) && again == v);
}

void CheckLine(const std::string& line, int lineNo, int16_t level) {
  CheckLevel(line);
  const std::string trimmed = toolkit::Trim(line);
  const SectionEntry s = ReadSectionEntry(line);
  FUZZ_CHECK(s.hasHotKey == !trimmed.empty());
  FUZZ_CHECK(s.text.find(",,") == std::string::npos);
  FUZZ_CHECK(s.text.empty() || trimmed.compare(2, s.text.size(), s.text) == 0);
  const std::string label = RipSectionLabel(line);
  FUZZ_CHECK(label.size() <= trimmed.size());
  FUZZ_CHECK(label.empty() || (label[0] != ' ' && label[0] != '.'));
  if (lineNo <= kDoorOrderLines) {
    const DoorOrderEntry d = ReadDoorOrderEntry(line, lineNo, level);
    FUZZ_CHECK(d.text.size() <= kDoorOrderTextMax);
    FUZZ_CHECK(d.text.find(',') == std::string::npos);
    FUZZ_CHECK(d.key >= 'A' && d.key <= 'Z' && d.key != 'G' && d.key != 'Q');
  }
}

// The BBS rendition of a door or order menu: every line below the title's top is 77 columns of
// frame and cells; three title lines and two closing lines around the cells, two to a line.
void CheckBbsDoorOrder(Menu menu, const std::vector<std::string>& out, int visible) {
  const int cells = visible + (menu == Menu::kDoor ? 3 : 2);
  FUZZ_CHECK(out.size() == static_cast<size_t>(4 + (cells + 1) / 2 + 2));
  for (size_t i = 1; i < out.size(); ++i) FUZZ_CHECK(out[i].size() == 77);
}

// A RIP menu: its header, at most 27 buttons, a mouse region for each, and the closing line.
void CheckRip(const std::vector<std::string>& out) {
  FUZZ_CHECK(out.size() >= 6);
  size_t buttons = 0, regions = 0;
  for (size_t i = 5; i + 1 < out.size(); ++i) {
    const std::string& l = out[i];
    if (l.compare(0, 4, "!|1U") == 0) {
      FUZZ_CHECK(regions == 0);
      ++buttons;
    } else {
      FUZZ_CHECK(l.compare(0, 4, "!|1M") == 0);
      ++regions;
    }
    FUZZ_CHECK(l.find_first_of("\r\n") == std::string::npos);
  }
  FUZZ_CHECK(buttons <= kRipCells && buttons == regions);
  FUZZ_CHECK(out.back() == "!|#|#|#");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twfuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return -1;
  int16_t level = 0;
  std::memcpy(&level, data, 2);
  twfuzz::PutFile(kDefName, data + 2, size - 2);
  const std::vector<std::string> lines = twfuzz::TextLines(kDefName);

  int visible = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    CheckLine(lines[i], lineNo, level);
    if (lineNo <= kDoorOrderLines && ReadDoorOrderEntry(lines[i], lineNo, level).visible) ++visible;
  }

  for (Menu menu : {Menu::kMain, Menu::kDoor, Menu::kOrder}) {
    for (Rendition r : {Rendition::kClr, Rendition::kBbs, Rendition::kRip}) {
      size_t next = 0;
      std::vector<std::string> out;
      const bool wrote = WriteMenu(
          r, menu, level,
          [&](std::string& line) {
            if (next >= lines.size()) return false;
            line = lines[next++];
            return true;
          },
          [] { return true; }, [&](std::string_view line) { out.emplace_back(line); });
      FUZZ_CHECK(wrote);
      if (r == Rendition::kRip) CheckRip(out);
      if (r == Rendition::kBbs && menu != Menu::kMain) CheckBbsDoorOrder(menu, out, visible);
    }
  }
  return 0;
}
