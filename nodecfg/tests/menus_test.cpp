// The menus on the headless screen: positions, labels and values of each screen, what each entry
// accepts, and the rule that a screen writes the record once on leaving when something changed.
#include "nodecfg/tests/nodetest.h"
#include "testsupport/coded.h"

namespace nodecfg {
namespace {

// Each test starts with the sample record in the file. A test that needs other values puts its own
// file over it, and WrittenSincePut then counts from that later PutFile.
class Menus : public NodeEditorTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because PutFile works on what it prepares.
    NodeEditorTest::SetUp();
    PutFile(ImageBytes(SampleRecord()));
  }
};

TEST_F(Menus, MainMenuUnderTheBannerAndQuit) {
  Keys("Q");
  EXPECT_EQ(Run(), 0);
  // Before(n) is the screen as it stood when key n, counted from 0, was about to be taken. So
  // Before(0) is the first menu, and Before(1) shows the effect of the first key.
  const Shot& menu = Before(0);
  EXPECT_EQ(menu.Row(4), "");
  EXPECT_EQ(menu.Row(5), ">>>>>>>>>>  MAIN MENU <<<<<<<<<<<");
  EXPECT_EQ(menu.Row(6), "<D>... Display Command Line Usage    <T>.............. Toggle Switches");
  EXPECT_EQ(menu.Row(7), "<M>.......... Modem Configuration    <F>................... File Paths");
  EXPECT_EQ(menu.Row(8), "<C>................ Change Values    <Q>......................... Quit");
  EXPECT_EQ(menu.Row(9), "ENTER COMMAND - [D T M F C Q]?");
  // The prompt fills columns 1 to 30 and a blank follows, so the cursor waits in column 32. The
  // word Quit is later echoed there.
  EXPECT_EQ(menu.col, 32);
  EXPECT_EQ(menu.row, 9);
  EXPECT_EQ(Row(9), "ENTER COMMAND - [D T M F C Q]? Quit");
  EXPECT_FALSE(WrittenSincePut());
}

// The x and the Z must leave no echo; ESC then acts as Q and echoes the same word.
TEST_F(Menus, EscapeLeavesTooAndOtherKeysAreIgnored) {
  Keys("xZ\x1B");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(9), "ENTER COMMAND - [D T M F C Q]? Quit");
}

TEST_F(Menus, CommandLineUsageWaitsForAKeyAndPutsTheScreenBack) {
  // The x only ends the usage screen, and the Q is for the main menu.
  Keys("DxQ");
  EXPECT_EQ(Run(), 0);
  const Shot& usage = Before(1);
  // The bytes 0xD5 and 0xCD are the corner and the double line of the DOS box characters, so this
  // checks the frame together with its title.
  EXPECT_EQ(usage.Text(1, 7, 26), "\xD5\xCD[ Command Line Usage ]\xCD\xCD");
  const char* lines[] = {
      "/B[x] = Minimum Baud Rate Required",
      " /C-   = Chat/Page Turned Off            /C+ = Chat/Page Turned On",
      " /F-   = File Statistics Turned Off      /F+ = File Statistics Turned On",
      " /L-   = Print Feature Off               /L+ = Print Feature On",
      " /M-   = Message Statistics Turned Off   /M+ = Message Statistics Turned On",
      " /P-   = Configure As Public BBS         /P+ = Configure As Private BBS",
      " /S-   = Second Password Not Required    /S+ = Second Password Required",
      " /U[x] = Upload Time Compensation....[x] = Time Ratio",
      "",
      "                      Press your favorite key to continue ",
  };
  // Interior from screen column 2, row 8; the first line starts at its column 2.
  EXPECT_EQ(usage.Text(3, 9, 34), lines[0]);
  for (int i = 1; i < 10; ++i) {
    const std::string want = lines[i];
    EXPECT_EQ(usage.Text(2, 9 + i, static_cast<int>(want.size())), want) << i;
  }
  // In a PC text attribute the high digit is the background and the low digit the foreground: 0x1F
  // is bright white on blue.
  EXPECT_EQ(usage.Attr(10, 12), 0x1F);
  // The key that ended the screen is dropped by the menu; the box is gone.
  EXPECT_EQ(Before(2).Row(12), "");
  EXPECT_EQ(Before(2).Row(9), "ENTER COMMAND - [D T M F C Q]?");
  EXPECT_FALSE(WrittenSincePut());
}

TEST_F(Menus, ToggleSwitchesShowFlipAndWriteOnceOnLeaving) {
  // T opens the screen, A goes off and on again, B goes off, the first Q leaves the screen and the
  // second ends the program. Only B may differ in the file.
  Keys("TAABQQ");
  EXPECT_EQ(Run(), 0);
  const char* rows[] = {
      "  <A> Printer On................: On",  "  <B> Ansi/Graphics Available...: On",
      "  <C> Private BBS...............: No",  "  <D> Second Password Required..: No",
      "  <E> Prompt/Page On............: Off", "  <F> Direct Screen Writes......: Yes",
      "  <G> Prompt New Messages.......: Yes", "  <H> Prompt New Uploads........: Yes",
      "  <I> Color Monitor.............: Yes",
  };
  const Shot& screen = Before(1);
  EXPECT_EQ(screen.Text(13, 6, 21), "\xD5\xCD[ Toggle Switches ]");
  for (int i = 0; i < 9; ++i) {
    const std::string want = rows[i];
    // Two blanks more than the text are compared, so anything left behind a value would fail.
    EXPECT_EQ(screen.Text(14, 8 + i, static_cast<int>(want.size()) + 2), want + "  ") << i;
  }
  EXPECT_EQ(screen.Text(14, 18, 41), "  ENTER COMMAND - [A B C D E F G H I Q]? ");
  // The prompt is 41 characters from column 14, so it ends in column 54 and the cursor stands in
  // 55. The sums are the box corner (13, 6) plus the place inside the box.
  EXPECT_EQ(screen.col, 13 + 42);
  EXPECT_EQ(screen.row, 6 + 12);
  // The value column is 14 plus the 34 characters of the label. Four characters are compared so
  // that going from Off to On must also wipe the last letter of Off.
  EXPECT_EQ(Before(2).Text(48, 8, 4), "Off ");
  EXPECT_EQ(Before(3).Text(48, 8, 4), "On  ");
  EXPECT_EQ(Before(4).Text(48, 9, 4), "Off ");
  NodeRecord want = SampleRecord();
  want.SetU8(nodefield::kAnsiGraphics.offset, 0);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
}

TEST_F(Menus, ToggleTwiceStillWritesLeavingUntouchedDoesNot) {
  // Two flips restore the old value, yet the screen counts as changed. The bytes alone cannot show
  // this write, which is why WrittenSincePut is asked as well.
  Keys("TAAQQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WrittenSincePut());
  EXPECT_EQ(FileBytes(), ImageBytes(SampleRecord()));

  PutFile(ImageBytes(SampleRecord()));
  // Opens each of the four editing screens and leaves it at once; none of them may write.
  Keys("TQMQFQCQQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(WrittenSincePut());
}

TEST_F(Menus, ModemDataLayout) {
  NodeRecord r = SampleRecord();
  r.setBaudRate(38400);
  // The flag is stored the other way round from its label: 0 means flow control is on, so the
  // screen must show On.
  r.SetU8(nodefield::kHardwareFlowOff.offset, 0);
  r.SetU8(nodefield::kHighSpeedAsync.offset, 1);
  r.setBreakLength(750);
  PutFile(ImageBytes(r));
  Keys("MQQ");
  EXPECT_EQ(Run(), 0);
  const Shot& s = Before(1);
  // Interior (c, r) is screen (c + 1, r + 2).
  const char* rows[] = {
      "  <S> Serial Port No................. : 1",
      "  <B> Baud Rate...................... : 38400",
      "  <P> Pre-Initialization String...... : ATZ^M",
      "  <I> Modem Initilization String..... :",
      "      ATS0=0Q0V1E0M0H0S2=1X1^M",
      "  <M> Modem - Error Correction Type.. : No",
      "  <E> Error Correction Message....... : ARQ",
      "  <H> Hardware Data Flow Control..... : On",
      "  <A> Answer On What Ring............ : 1",
      "  <D> Display Result Messages........ : No",
      "  <C> Disconnect Delay............... : 28",
      "  <L> Break Length..(1000=1 Second).. : 750",
      "  <U> Use High Speed Async Routines.. : Yes",
  };
  for (int i = 0; i < 13; ++i) {
    std::string want = rows[i];
    // The 47 characters end in column 48, before the IRQ list that starts in column 51, so the
    // list on the same rows does not get into the comparison.
    std::string got = s.Text(2, 4 + i, 47);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, want) << i;
  }
  // Line n of the list stands on row 8 + n, beside the modem values, so both halves share rows 9
  // to 16.
  const uint8_t irq[] = {4, 3, 4, 3, 0, 0, 0, 0};
  for (int line = 1; line <= 8; ++line)
    EXPECT_EQ(s.Text(51, 8 + line, 23), "<" + std::to_string(line) + "> Line COM" +
                                            std::to_string(line) + "... : IRQ" +
                                            std::to_string(irq[line - 1]))
        << line;
  EXPECT_EQ(s.Text(2, 18, 63), "  ENTER COMMAND - [S B P I M E H A D C L U 1 2 3 4 5 6 7 8 Q]? ");
  EXPECT_EQ(s.col, 65);
  EXPECT_EQ(s.Text(1, 2, 16), "\xD5\xCD[ Modem Data ]");
}

// One answer typed on one screen. Whether change is null also decides whether a write is expected,
// so a row cannot ask for a write that leaves the record as it was.
struct EntryCase {
  const char* name;
  std::string keys;  // after "M" (modem) or "C" (values), before the closing "QQ"
  char screen;
  std::function<void(NodeRecord&)> change;  // nullptr: nothing changes, nothing is written
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class Entries : public Menus, public ::testing::WithParamInterface<EntryCase> {};

// The first Q of the closing pair leaves the screen, which is when a write happens, and the second
// ends the program from the main menu.
TEST_P(Entries, StoreOnlyConfirmedValuesThatPassTheirTest) {
  const EntryCase& c = GetParam();
  Keys(std::string(1, c.screen) + c.keys + "QQ");
  EXPECT_EQ(Run(), 0);
  NodeRecord want = SampleRecord();
  if (c.change) c.change(want);
  EXPECT_EQ(FileBytes(), ImageBytes(want));
  EXPECT_EQ(WrittenSincePut(), c.change != nullptr);
}

// Only y confirms; n or any other key, such as the x after M300, drops the value. A y after a
// refused value does no harm, since neither screen has a Y command. Fields cut what does not fit:
// S34 stores 3, P10000 stores 1000, and eight characters of pre-init string become six, in upper
// case. In 55 the first digit picks the IRQ line and the second is the value. The minimum baud
// rate is kept in 16 bits, so -5 becomes 65536 - 5 = 65531, while -1 is refused.
const EntryCase kEntryCases[] = {
    {"PortTaken", "S3\ry", 'M', [](NodeRecord& r) { r.setSerialPort(3); }},
    {"PortNineRefused", "S9\ry", 'M', nullptr},
    {"PortOneDigitOnly", "S34\ry", 'M', [](NodeRecord& r) { r.setSerialPort(3); }},
    {"PortNotConfirmed", "S3\rn", 'M', nullptr},
    {"PortEscape", "S\x1B", 'M', nullptr},
    {"BaudRate", "B57600\ry", 'M', [](NodeRecord& r) { r.setBaudRate(57600); }},
    {"BaudNegative", "B-1\ry", 'M', nullptr},
    {"BaudGarbage", "B1-2\ry", 'M', nullptr},
    {"PreInitCutAtSix", "Patzxyz12\ry", 'M',
     [](NodeRecord& r) { r.SetStr(nodefield::kPreInitString, "ATZXYZ"); }},
    {"InitString", "Iat&f^m\ry", 'M',
     [](NodeRecord& r) { r.SetStr(nodefield::kModemInitString, "AT&F^M"); }},
    {"ErrorCorrectionToggle", "M", 'M',
     [](NodeRecord& r) { r.SetU8(nodefield::kErrorCorrectingModem.offset, 1); }},
    {"ErrorMessage", "Ev42\ry", 'M',
     [](NodeRecord& r) { r.SetStr(nodefield::kErrorCorrectionMessage, "V42"); }},
    {"FlowToggle", "H", 'M', [](NodeRecord& r) { r.SetU8(nodefield::kHardwareFlowOff.offset, 0); }},
    {"Ring", "A9\ry", 'M', [](NodeRecord& r) { r.SetU8(nodefield::kAnswerRing.offset, 9); }},
    {"RingZeroRefused", "A0\ry", 'M', nullptr},
    {"ResultToggle", "D", 'M',
     [](NodeRecord& r) { r.SetU8(nodefield::kDisplayResultMessages.offset, 1); }},
    {"Delay255", "C255\ry", 'M',
     [](NodeRecord& r) { r.SetU8(nodefield::kDisconnectDelay.offset, 255); }},
    {"Delay300Refused", "C300\ry", 'M', nullptr},
    {"BreakLength", "L1000\ry", 'M', [](NodeRecord& r) { r.setBreakLength(1000); }},
    {"AsyncToggle", "U", 'M', [](NodeRecord& r) { r.SetU8(nodefield::kHighSpeedAsync.offset, 1); }},
    {"Irq5", "55\ry", 'M', [](NodeRecord& r) { r.setComIrq(5, 5); }},
    {"Irq8Zero", "80\ry", 'M', nullptr},
    {"Node255", "N255\ry", 'C', [](NodeRecord& r) { r.SetU8(nodefield::kNodeNumber.offset, 255); }},
    {"Node256And0Refused", "N256\ryN0\ry", 'C', nullptr},
    {"SecurityMax", "P9999\ry", 'C', [](NodeRecord& r) { r.setPrivateNodeSecurity(9999); }},
    {"Security10000CannotBeTyped", "P10000\ry", 'C',
     [](NodeRecord& r) { r.setPrivateNodeSecurity(1000); }},
    {"SecurityMinusOneRefused", "P-1\ry", 'C', nullptr},
    {"MinBaudKeptIn16Bits", "M-5\ry", 'C', [](NodeRecord& r) { r.setMinBaudRate(65531); }},
    {"MinBaudMinusOneRefused", "M-1\ry", 'C', nullptr},
    {"MinBaudNotConfirmed", "M300\rx", 'C', nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, Entries, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, ModemValueBesideTheIrqListLeavesTheListAlone) {
  NodeRecord r = SampleRecord();
  r.setComIrq(4, 12);  // a value of two digits, as another program may have left it
  PutFile(ImageBytes(r));
  Keys(
      "MA7\ry"
      "C5\ry"
      "43\ry"
      "QQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Before(1).Text(51, 12, 24), "<4> Line COM4... : IRQ12");
  const Shot& s = Before(KeysTaken() - 2);  // before the Q that leaves the screen
  // Nine characters from column 42 reach column 50, the last one before the list.
  EXPECT_EQ(s.Text(42, 12, 9), "7        ");
  EXPECT_EQ(s.Text(51, 12, 26), "<4> Line COM4... : IRQ3   ");  // no digit of 12 left
  // The sample delay is 28, so a digit left over from it would show in the first blank.
  EXPECT_EQ(s.Text(42, 14, 9), "5        ");
  EXPECT_EQ(s.Text(51, 14, 23), "<6> Line COM6... : IRQ0");
  // The prompt line was overwritten by the entry and then by the command line again.
  EXPECT_EQ(s.Text(2, 18, 20), "  ENTER COMMAND - [S");
}

TEST_F(Menus, AskFieldPromptAndConfirmation) {
  // Keys 2 and 3 are the digits, key 4 is Enter and key 5 is the y. The shots below are therefore
  // taken after N, after Enter and after the confirmation.
  Keys("CN12\ryQQ");
  EXPECT_EQ(Run(), 0);
  // Values box interior starts at screen column 21, row 7; the prompt row is interior row 6.
  const Shot& beforeEnter = Before(2);
  EXPECT_EQ(beforeEnter.Text(23, 12, 27), "Enter Node Number [1..255]:");
  const Shot& question = Before(5);
  EXPECT_EQ(question.Text(23, 12, 19), "12, correct? [y/n] ");
  const Shot& after = Before(6);
  EXPECT_EQ(after.Text(23, 9, 33), "<N> Node Number.............: 12 ");
  // The entry prompt ended in column 49, one past the question mark of the command line. Comparing
  // 28 characters, up to column 50, shows that nothing of it is left.
  EXPECT_EQ(after.Text(23, 12, 28), "ENTER COMMAND - [M N P Q]?  ");
}

TEST_F(Menus, ValuesScreenLayout) {
  NodeRecord r = SampleRecord();
  // The entry takes no negative number, but one already in the file is shown with its sign.
  r.setPrivateNodeSecurity(-7);
  PutFile(ImageBytes(r));
  Keys("CQQ");
  EXPECT_EQ(Run(), 0);
  const Shot& s = Before(1);
  EXPECT_EQ(s.Text(20, 6, 19), "\xD5\xCD[ Change Values ]");
  EXPECT_EQ(s.Text(23, 8, 35), "<M> Minimum Baud Required...: 1200 ");
  EXPECT_EQ(s.Text(23, 9, 32), "<N> Node Number.............: 1 ");
  EXPECT_EQ(s.Text(23, 10, 33), "<P> Private Node Security...: -7 ");
  EXPECT_EQ(s.Text(23, 12, 27), "ENTER COMMAND - [M N P Q]? ");
}

// A path needs no y: Enter alone stores it, and a directory that does not exist is created. The
// path is stored with a trailing backslash and shown without it.
TEST_F(Menus, FilePathsShowAndTakeADirectoryCreatingIt) {
  Keys(
      "F"
      "Bcnewdisp\r"
      "Q"
      "Q");
  EXPECT_EQ(Run(), 0);
  const Shot& s = Before(1);
  // Interior (c, r) is screen (c + 15, r + 11).
  EXPECT_EQ(s.Text(18, 13, 19), "<A> Work Files Path");
  EXPECT_EQ(s.Text(16, 14, 19), "      C:\\BBS\\WORK  ");
  EXPECT_EQ(s.Text(16, 15, 24), "  <B> Display Files Path");
  EXPECT_EQ(s.Text(16, 16, 22), "      C:\\BBS\\DISPLAY  ");
  EXPECT_EQ(s.Text(16, 17, 28), "  <C> External Protocol Path");
  EXPECT_EQ(s.Text(16, 18, 22), "      C:\\BBS\\EXTNOD1  ");
  EXPECT_EQ(s.Text(16, 19, 24), "  <D> Message Files Path");
  EXPECT_EQ(s.Text(16, 20, 22), "      C:\\BBS\\MESSAGE  ");
  EXPECT_EQ(s.Text(16, 22, 31), "  ENTER COMMAND - [A B C D Q]? ");
  // Path mode: the drive letter gets ":\" at once, upper case.
  EXPECT_EQ(Before(3).Text(18, 22, 10), "Path: C:\\ ");
  // The new path is four characters shorter than C:\BBS\DISPLAY, and the four blanks show that the
  // rest of the old one was wiped.
  EXPECT_EQ(Before(11).Text(16, 16, 20), "      C:\\NEWDISP    ");
  NodeRecord want = SampleRecord();
  want.SetStr(nodefield::kDisplayFilesPath, "C:\\NEWDISP\\");
  EXPECT_EQ(FileBytes(), ImageBytes(want));
  EXPECT_TRUE(std::filesystem::is_directory(Host("NEWDISP")));
}

TEST_F(Menus, FilePathsRefusals) {
  // A plain file stands where the directory would go; an empty answer; ESC; a path that with its
  // "\" would not fit the field.
  PutFile({'x'}, "BLOCKED");
  Keys(
      "F"
      "Acblocked\r"
      "B\r"
      "C\x1B"
      "Dcabcdefghijklmnopqrstuvwxy\r"
      "QQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes(), ImageBytes(SampleRecord()));
  EXPECT_FALSE(WrittenSincePut());
  // The length is refused before anything is created, so no directory may be left behind.
  EXPECT_FALSE(std::filesystem::exists(Host("ABCDEFGHIJKLMNOPQRSTUVWXY")));
  EXPECT_EQ(Bells(), 1);  // only the path too long for the field is refused aloud
}

// A length byte may claim more than the field holds. Showing must stop at the capacity, and the
// bad length itself must survive, because nothing was edited.
TEST_F(Menus, OverlongLengthBytesShowAndKeepAtMostTheCapacity) {
  NodeRecord r = SampleRecord();
  r.SetU8(nodefield::kErrorCorrectionMessage.offset, 200);  // string[3]
  r.SetU8(nodefield::kPreInitString.offset, 255);           // string[6]; the colour flag follows it
  r.SetU8(nodefield::kModemInitString.offset, 57);          // string[56]
  PutFile(ImageBytes(r));
  Keys("MQQ");
  EXPECT_EQ(Run(), 0);
  const Shot& s = Before(1);
  // The sample string has five characters, so the sixth byte of the field is a zero that is shown
  // too. The explicit length 8 is needed because a plain literal would end at that zero.
  EXPECT_EQ(s.Text(42, 6, 8), std::string("ATZ^M\0  ", 8));
  EXPECT_EQ(s.Text(42, 10, 5), "ARQ  ");
  EXPECT_EQ(FileBytes(), ImageBytes(r));  // untouched bytes stay as they were
}

TEST_F(Menus, TypedPathFromAStartDirectoryLongerThanDosCanNameWritesTheRecordWhereItWas) {
  // C:\DEEPNAME\DEEPNAME\... is 74 characters: DOS cannot name it to change back into it.
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "DEEPNAME/";
  std::filesystem::create_directories(Host(deep));
  std::filesystem::create_directory(Host("OTHER"));
  drive_.Put(deep + "TWNODE.DAT", ImageBytes(SampleRecord()));
  uint16_t err = 0;
  // Goes down one level at a time, since the whole path is too long to be given in one call.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(testsupport::Coded(platform::dos::ChangeDir("DEEPNAME"), &err));
  Keys(
      "F"
      "Acother\r"
      "QQ");
  EXPECT_EQ(Run(), 0);
  NodeRecord want = SampleRecord();
  want.SetStr(nodefield::kWorkFilesPath, "C:\\OTHER\\");
  EXPECT_EQ(drive_.GetBytes(deep + "TWNODE.DAT"), ImageBytes(want));
  // Taking a path must not leave the program in the new directory, or the record would be written
  // there under its bare name.
  EXPECT_FALSE(Exists("OTHER/TWNODE.DAT"));
  EXPECT_EQ(testsupport::Coded(platform::dos::GetCurDir(0), &err).size(), 74u);
}

// Carriage return, line feed, bell and backspace must each take one cell as a glyph. If one were
// carried out, the cursor would move, the rows below would shift or the bell would ring.
TEST_F(Menus, ControlBytesOfStoredStringsShowAsGlyphsInPlace) {
  NodeRecord r = SampleRecord();
  r.SetStr(nodefield::kPreInitString, "A\rZ\n");
  r.SetStr(nodefield::kModemInitString, "AT\r\nZ\x07\x08Q");
  r.SetStr(nodefield::kErrorCorrectionMessage, "\t\r\n");
  r.SetStr(nodefield::kWorkFilesPath, "C:\\W\rK\\");
  PutFile(ImageBytes(r));
  Keys("MQFQQ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Bells(), 0);
  const Shot& modem = Before(1);
  EXPECT_EQ(modem.Text(2, 6, 45), "  <P> Pre-Initialization String...... : A\rZ\n ");
  EXPECT_EQ(modem.Text(2, 7, 40), "  <I> Modem Initilization String..... : ");
  EXPECT_EQ(modem.Text(2, 8, 15), "      AT\r\nZ\x07\x08Q ");
  // This row and the ones after it follow the strings with control bytes, so they show that no
  // line feed pushed them down.
  EXPECT_EQ(modem.Text(2, 9, 43), "  <M> Modem - Error Correction Type.. : No ");
  EXPECT_EQ(modem.Text(2, 10, 44), "  <E> Error Correction Message....... : \t\r\n ");
  EXPECT_EQ(modem.Text(2, 11, 39), "  <H> Hardware Data Flow Control..... :");
  const Shot& paths = Before(3);
  EXPECT_EQ(paths.Text(16, 14, 12), "      C:\\W\rK");
  EXPECT_EQ(paths.Text(16, 15, 24), "  <B> Display Files Path");
}

}  // namespace
}  // namespace nodecfg
