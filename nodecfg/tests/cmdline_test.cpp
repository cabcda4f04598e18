// Command-line runs: each switch changes exactly its field, prints its line, and the record goes
// back to the file with every other byte (reserved bytes and the file's tail included) as it was.
#include <functional>

#include "nodecfg/tests/nodetest.h"
#include "platform/dos/dosfs.h"
#include "platform/runtime.h"
#include "testsupport/coded.h"

namespace nodecfg {
namespace {

// One row of the table. A null change means the file must come back byte for byte, because the
// sample already holds the value or the switch is refused. The messages tell the two apart: a
// refused switch prints no line.
struct SwitchCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(NodeRecord&)> change;  // what the record must differ by
  std::vector<std::string> messages;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class Switches : public NodeEditorTest, public ::testing::WithParamInterface<SwitchCase> {};

// Puts the six bytes straight into the record, so the expected value does not depend on a
// conversion from text.
void SetReal(NodeRecord& r, std::array<uint8_t, 6> bytes) {
  toolkit::Real48 v;
  v.bytes = bytes;
  r.setUploadCompensation(v);
}

// The file is one record plus a tail, 256 + 7 bytes, so a run that shortened it or wrote past the
// record would fail. 0x1A is the DOS end-of-file character and must not end the data.
TEST_P(Switches, ChangeTheirFieldPrintTheirLineAndKeepEverythingElse) {
  const SwitchCase& c = GetParam();
  Bytes file = ImageBytes(SampleRecord());
  const Bytes tail = {'t', 'a', 'i', 'l', 0x1A, 0, 0xFF};
  file.insert(file.end(), tail.begin(), tail.end());
  PutFile(file);

  ASSERT_EQ(Run(c.args), 0);

  NodeRecord want = SampleRecord();
  if (c.change) c.change(want);
  Bytes wantFile = ImageBytes(want);
  wantFile.insert(wantFile.end(), tail.begin(), tail.end());
  EXPECT_EQ(FileBytes(), wantFile);
  // Banner on rows 1-3, an empty row, then the confirmation lines.
  for (size_t i = 0; i < c.messages.size(); ++i)
    EXPECT_EQ(Row(5 + static_cast<int>(i)), c.messages[i]);
  // One line too many fails here. With no messages this is row 5 itself, so a refused switch must
  // print nothing.
  EXPECT_EQ(Row(5 + static_cast<int>(c.messages.size())), "");
  EXPECT_FALSE(OnScreen("MAIN MENU"));
}

// Switches work in either case and apply from left to right, so of /C+ and /C- the last one stays.
// The baud rate is kept in 16 bits: /B70000 stores 70000 - 65536 = 4464, and the message names the
// stored number, not the typed one.
const SwitchCase kSwitchCases[] = {
    {"ChatOnPrinterOffUnknownIgnored",
     {"/c+", "/l-", "/x"},
     [](NodeRecord& r) {
       r.SetU8(nodefield::kPagePrompt.offset, 1);
       r.SetU8(nodefield::kPrinterOn.offset, 0);
     },
     {"■ Page Bell Turned On!", "■ Printer Feature Is Turned Off!"}},
    {"ChatOff",
     {"/C-"},
     [](NodeRecord& r) { r.SetU8(nodefield::kPagePrompt.offset, 0); },
     {"■ Page Bell Turned Off!"}},
    {"FilesOff",
     {"/F-"},
     [](NodeRecord& r) { r.SetU8(nodefield::kPromptNewUploads.offset, 0); },
     {"■ New File Statistics Turned Off!"}},
    {"FilesOn", {"/f+"}, nullptr, {"■ New File Statistics Turned On!"}},
    {"PrinterOn", {"/L+"}, nullptr, {"■ Printer Feature Is Turned On!"}},
    {"MessagesOff",
     {"/M-"},
     [](NodeRecord& r) { r.SetU8(nodefield::kPromptNewMessages.offset, 0); },
     {"■ Message Statistics Turned Off!"}},
    {"MessagesOn", {"/M+"}, nullptr, {"■ Message Statistics Turned On!"}},
    {"SecondPasswordOn",
     {"/S+"},
     [](NodeRecord& r) { r.SetU8(nodefield::kSecondPassword.offset, 1); },
     {"■ Second Password Required!"}},
    {"SecondPasswordOff", {"/s-"}, nullptr, {"■ Second Password Not Required!"}},
    {"PrivateLowerCase",
     {"/p+"},
     [](NodeRecord& r) { r.SetU8(nodefield::kPrivateBbs.offset, 1); },
     {"■ Configured As Private BBS!"}},
    {"Public", {"/P-"}, nullptr, {"■ Configured As Public BBS!"}},
    {"Baud19200",
     {"/B19200"},
     [](NodeRecord& r) { r.setMinBaudRate(19200); },
     {"■ Minimum Baud Rate Required Changed To 19200!"}},
    {"BaudLeadingZeros",
     {"/b0096"},
     [](NodeRecord& r) { r.setMinBaudRate(96); },
     {"■ Minimum Baud Rate Required Changed To 96!"}},
    {"BaudKeptIn16Bits",
     {"/B70000"},
     [](NodeRecord& r) { r.setMinBaudRate(70000 - 65536); },
     {"■ Minimum Baud Rate Required Changed To 4464!"}},
    {"BaudAloneLettersNegative", {"/B", "/BX", "/B-5", "/B 1"}, nullptr, {}},
    {"Upload1_5",
     {"/U1.5"},
     [](NodeRecord& r) {
       // 1.5 as a 6-byte real: exponent byte 0x81 gives 2^0, and 0x40 in the last byte adds one
       // half; the top bit of that byte, the sign, is clear.
       SetReal(r, {0x81, 0, 0, 0, 0, 0x40});
     },
     {"■ Setting Upload Compensation To 1.500 To 1."}},
    {"UploadZero",
     {"/u0"},
     [](NodeRecord& r) {
       // Zero is accepted and stored as six zero bytes, while a negative ratio is refused.
       SetReal(r, {0, 0, 0, 0, 0, 0});
     },
     {"■ Setting Upload Compensation To 0.000 To 1."}},
    {"UploadRefused", {"/U-1", "/U", "X/U2", "/U1E99", "/UNAN", "/UINF", "/U1.5X"}, nullptr, {}},
    {"LastOfTwoWins",
     {"/C+", "/C-"},
     [](NodeRecord& r) { r.SetU8(nodefield::kPagePrompt.offset, 0); },
     {"■ Page Bell Turned On!", "■ Page Bell Turned Off!"}},
    {"NothingMatches", {"hello", "/Z+", "/C"}, nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, Switches, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeEditorTest, BannerLinesStandAboveEverything) {
  PutFile(ImageBytes(SampleRecord()));
  // An argument that matches no switch still makes this a command-line run, so no menu follows and
  // no key is needed.
  ASSERT_EQ(Run({"/x"}), 0);
  const std::vector<std::string> built = BannerLines();
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(built[0].size(), 36u);
  EXPECT_EQ(built[1].size(), 22u);
  EXPECT_EQ(built[2].size(), 20u);
  // The lines come bottom up: element 0 stands on row 3 and element 2 on row 1.
  EXPECT_EQ(Row(1), built[2]);
  EXPECT_EQ(Row(2), built[1]);
  EXPECT_EQ(Row(3), built[0]);
  EXPECT_EQ(Row(4), "");
}

TEST_F(NodeEditorTest, ReadOnlyFileIsAReadErrorAndStays) {
  // Opening for reading and writing is refused, as DOS refuses it for a read-only file.
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  // The owner may still read, so a plain read would succeed; the run fails because it opens the
  // file for reading and writing even when it only reads.
  std::filesystem::permissions(
      Host("TWNODE.DAT"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const int64_t t0 = Clock().MonotonicMs();
  EXPECT_EQ(Run({"/C+"}), 1);
  EXPECT_EQ(Row(1), "An error has occurred reading TWNODE.DAT!");
  EXPECT_FALSE(OnScreen("Page Bell"));
  EXPECT_EQ(FileBytes(), before);
  // One or two full waits of 10 seconds fit under this bound; a third would not.
  EXPECT_LT(Clock().MonotonicMs() - t0, 25000);
  // The screen names no reason; the line told at the end does.
  EXPECT_EQ(platform::TakeEndLines(),
            std::vector<std::string>{"error opening C:\\TWNODE.DAT (" +
                                     Host("TWNODE.DAT").string() + "): the file is read-only"});
}

TEST_F(NodeEditorTest, AFailedWriteOfTheSwitchesIsToldAtTheEnd) {
  // Another node has the file open: reading alongside it works, the write (all others denied)
  // is refused for 10 seconds. The screen says nothing of it; the exit code and the line do.
  const Bytes before = ImageBytes(SampleRecord());
  PutFile(before);
  uint16_t err = 0;
  // The handle must stay open until Run returns, because it is what makes the write's deny-all
  // open fail.
  const int other =
      testsupport::Coded(platform::dos::Open("TWNODE.DAT", 0x40), &err);  // read, deny none
  ASSERT_GE(other, 0);
  // The same exit code as a read error, but here the read has worked and the write has failed.
  EXPECT_EQ(Run({"/C+"}), 1);
  testsupport::Coded(platform::dos::Close(other), &err);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(platform::TakeEndLines(),
            std::vector<std::string>{"error opening C:\\TWNODE.DAT (" +
                                     Host("TWNODE.DAT").string() + "): held by another program"});
}

}  // namespace
}  // namespace nodecfg
