/*
 * Carries a door from its command line to a working session, local or with a caller on a serial
 * port. StartDoor runs the steps in order: it registers the exit handler, splits the arguments,
 * picks a door information file, reads it and opens the port for a remote run. The steps share the
 * DoorRun, whose info.localMode starts as the user's wish and becomes the result once the file has
 * been read. A step that cannot serve a caller prints its reason and halts the program.
 */
#include "doorkit/doorstart.h"

#include "doorkit/dropfiles.h"
#include "doorkit/serialport.h"
#include "doorkit/sharedretry.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dosfs.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

constexpr int16_t kLocalSecurity = 10;
void MissingFile(const DoorRun& run) {
  platform::SettleLocalScreen();
  platform::Console& con = platform::Con();
  con.TextColor(7);
  con.WriteLn("A required .DAT file was not found!");
  con.WriteLn("Halting!!!");
  con.WriteLn("Local Usage:");
  con.WriteLn("TWGUESS /L");
  if (!run.doorFileProblem.empty()) {
    platform::TellAtEnd(run.doorFileProblem);
  } else {
    platform::TellIoFailure();  // "not found" may be a file there that cannot be opened
  }
  platform::Halt(kExitToBbs);
}

// The DOS name of a host directory or file for the door: mapped as a read-only drive of its own.
std::string DriveOf(const platform::dos::ExtraDrive& drive) {
  // Drive numbers count from 1, so 4 gives "D:\". The closing backslash lets a file name be
  // appended directly.
  return std::string(1, static_cast<char>('A' + drive.drive - 1)) + ":\\";
}

// -D's PATH and the rest of the command line.
struct CommandLine {
  bool dropGiven = false;
  std::string dropPath;
  std::vector<std::string> rest;
};

// dropGiven is kept apart from dropPath so that StartDoor can tell a "-D" without a path from no
// "-D" at all. The option takes the next argument whatever it looks like, and a later path
// replaces an earlier one.
CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-D" || a == "--dropfile") {
      cl.dropGiven = true;
      if (i + 1 < args.size()) cl.dropPath = args[++i];
    } else if (a.rfind("--dropfile=", 0) == 0) {
      cl.dropGiven = true;
      cl.dropPath = a.substr(11);
    } else {
      cl.rest.push_back(a);
    }
  }
  return cl;
}

// Returns null for a code without a text, and the caller then prints nothing more. The space after
// \xFE also ends the escape: without it the "B" of "Baud" would be read as another hex digit.
const char* PortMessage(uint8_t code) {
  switch (code) {
    case kBadPort:
      return "\xFE Port number out of range [1..4]!";
    case kBadRate:
      return "\xFE Baud rate out of range [50..115200]!";
    case kBadWordLength:
      return "\xFE Word length out of range [5..8]!";
    case kBadStopBits:
      return "\xFE Stop bits out of range [1..2]!";
    case kBadParity:
      return "\xFE Invalid parity [N,E,O,1,0]!";
    case kBadBufferSize:
      return "\xFE Buffer size invalid [2..32767]!";
    case kNoMemory:
      return "\xFE Insufficient heap space for buffers!";
    case kNoUart:
      return "\xFE UART not responding!";
    case kNoIrqGroup:
      return "\xFE Program bug - should never happen!";
    default:
      return nullptr;
  }
}

void DoorExitHandler(DoorRun& run) {
  SetLineEventProc(nullptr);
  toolkit::CloseQuietly(run.doorFile);  // a failed close changes nothing at the end
  toolkit::CloseQuietly(run.dataFile);
  platform::Console& con = platform::Con();
  // The one-row window limits the clearing to row 25. The full window must be back before the
  // cursor is placed on row 24.
  con.Window(1, 25, 80, 25);
  con.ClrScr();
  con.Window(1, 1, 80, 25);
  con.GotoXY(1, 24);
  con.TextColor(7);
  con.TextBackground(0);
}

}  // namespace

void ReadDoorFile(DoorRun& run) {
  toolkit::SharedTextFile& file = run.doorFile;
  // Saved here because localMode is overwritten below, while both failure paths still need to know
  // whether a local run was asked for.
  const bool askedLocal = run.info.localMode;
  const int code = run.noDoorFile ? platform::dos::kErrFileNotFound : ResetRetrying(file);
  if (code != 0) {
    if (!askedLocal) MissingFile(run);
    if (run.noDoorFile) platform::TellAtEnd(run.doorFileProblem);  // -D named nothing usable
    run.info.securityLevel = kLocalSecurity;
    run.info.localMode = true;
    return;
  }
  run.info.localMode = false;  // the file overrides "/L"
  const bool drop = IsDropFileName(run.doorFileName);
  const DropFormat format = DropFormatOf(run.doorFileName);
  DropInfo dropInfo;
  std::string line;
  bool atEnd = false, readable = true;
  // The end of the file leaves readable true and a failed read makes it false, so the code after
  // the loop can tell a complete file from a broken one.
  for (int lineNo = 1; readable; ++lineNo) {
    readable = EofRetrying(file, atEnd);
    if (!readable || atEnd) break;
    readable = ReadLnRetrying(file, line);
    if (!readable) break;
    if (drop) {
      // Drop file values are gathered apart and settled after the last line, since the meaning of
      // one line can depend on another: the DOOR32.SYS handle is read according to the comm type.
      ApplyDropLine(format, dropInfo, lineNo, line);
    } else {
      ApplyDoorLine(run.info, lineNo, line);
    }
  }
  toolkit::CloseQuietly(file);
  if (!readable) {
    // Still held by another node after the retries: what was read cannot be trusted to name
    // the caller's line, so the file counts as unreadable.
    if (!askedLocal) MissingFile(run);
    // Lines already applied may have set a name, port or rate, so the whole record goes back to
    // its defaults.
    run.info = DoorInfo{};
    run.info.securityLevel = kLocalSecurity;
    run.info.localMode = true;
    return;
  }
  if (drop) {
    TakeDropInfo(format, dropInfo, run.info);
  } else if (run.info.callerBaud == 0) {
    // Zero is also the starting value, so a file that never sets a caller rate gives a local run.
    run.info.localMode = true;
  }
}

void OpenCallerPort(DoorRun& run) {
  const uint8_t port = run.info.commPort;
  // Must come before the two settings below: it resets each port record, which would turn RTS flow
  // control back on and restore both ring sizes to 4096.
  InitPorts();
  SetReceiveFlowControl(port, {.xonXoff = false, .rts = false, .dtr = false});
  // A ring keeps one slot free to tell full from empty, so these hold 4095 and 1 bytes. With a
  // transmit size of 2, PutChar soon waits for the line instead of queuing output far ahead of the
  // caller.
  SetBufferSizes(port, 4096, 2);
  const int32_t rate = run.info.useCallerBaud ? run.info.callerBaud : run.info.portBaud;
  if (OpenPort(port, rate, 8, 1, 'N')) {
    // Hooked only once the port is open; the interrupt side calls it for a stored byte and for a
    // modem status change.
    SetLineEventProc(&platform::proc::WakeKeyWait);
    return;
  }
  platform::Console& con = platform::Con();
  con.WriteLn("\xFE Comm Port Number " + toolkit::IntToText(port) + " is not responding!");
  con.WriteLn("\xFE Halting!");
  if (const char* msg = PortMessage(PortError())) con.WriteLn(msg);
  platform::Halt(kExitNormal);
}

// Without a path, a missing file only records the problem and ReadDoorFile still tries the open. A
// refused path also sets noDoorFile, so no open is tried.
void ChooseDoorFileFor(DoorRun& run, const std::string& dropPath) {
  const std::string looked = " (looked for " + DoorFileNamesLookedFor() + ")";
  run.doorDir.clear();
  run.doorFileProblem.clear();
  run.noDoorFile = false;
  if (dropPath.empty()) {
    run.doorFileName = ChooseDoorFile();
    if (!DoorFileThere("", run.doorFileName)) {
      std::string dos, host;
      platform::dos::DescribePath(run.doorFileName, &dos, &host);
      const size_t slash = host.rfind('/');
      // "/bbs/TWDOORS.DAT" gives "/bbs"; "/TWDOORS.DAT" gives an empty string, which the message
      // shows as "/".
      const std::string dir = slash == std::string::npos ? host : host.substr(0, slash);
      run.doorFileProblem = "no door information file in " + (dir.empty() ? "/" : dir) + looked;
    }
    return;
  }
  const std::string shown = "-D " + dropPath + ": ";
  auto refuse = [&](const std::string& why) {
    run.doorFileName = std::string(kDoorFileNames[0]);
    run.doorFileProblem = shown + why + looked;
    run.noDoorFile = true;
  };
  const platform::dos::ExtraDrive whole = platform::dos::MapExtraDrive(dropPath);
  if (whole.result == platform::dos::ExtraDrive::kMapped) {
    run.doorDir = DriveOf(whole);
    run.doorFileName = ChooseDoorFile(run.doorDir);
    // ChooseDoorFile falls back to "TWDOORS.DAT" when it finds nothing, so its answer has to be
    // checked.
    if (!DoorFileThere(run.doorDir, run.doorFileName)) refuse("no door information file there");
    return;
  }
  if (whole.result != platform::dos::ExtraDrive::kNotADirectory) return refuse(whole.reason);
  // A file: one of the names, in a directory of its own.
  const size_t slash = dropPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : dropPath.substr(0, slash + 1);
  // "/bbs/n1/door.sys" splits into "/bbs/n1/" and "DOOR.SYS". Without a slash, npos + 1 wraps to 0
  // and the whole path is the name.
  const std::string name = toolkit::UpperCaseText(dropPath.substr(slash + 1));
  bool known = IsDropFileName(name);
  for (std::string_view n : kDoorFileNames) known = known || name == n;
  if (!known) return refuse("not a door information file");
  const platform::dos::ExtraDrive parent = platform::dos::MapExtraDrive(dir);
  if (parent.result != platform::dos::ExtraDrive::kMapped) return refuse(parent.reason);
  // Whether the file exists is not checked here; a failed open in ReadDoorFile reports it.
  run.doorDir = DriveOf(parent);
  run.doorFileName = name;
}

void StartDoor(DoorRun& run, const std::vector<std::string>& allArgs, std::string_view dataName) {
  // Registered before anything can halt, so it covers every later exit. InitPorts adds its own
  // procedure afterwards, which therefore runs first and closes the ports before this handler.
  platform::AddExitProc([&run] { DoorExitHandler(run); });
  const CommandLine cl = ReadCommandLine(allArgs);
  const std::vector<std::string>& args = cl.rest;
  run.info.localMode = false;
  if (!args.empty()) {
    const std::string first = toolkit::UpperCaseText(args[0]);
    // The match may fall anywhere in the argument and ignores case, so "/local" counts as well as
    // "/L".
    if (first.find("/L") != std::string::npos || first.find("LOCAL") != std::string::npos)
      run.info.localMode = true;
  }
  // The door information file is read beside the BBS's own opens; an appended data file keeps
  // the other nodes out until it is closed.
  constexpr toolkit::StreamModes kDoorModes{.read = toolkit::kModeReadDenyNone,
                                            .append = toolkit::kModeCompatible};
  // Handled here because ChooseDoorFileFor takes an empty path to mean the current directory.
  if (cl.dropGiven && cl.dropPath.empty()) {
    run.doorFileName = std::string(kDoorFileNames[0]);
    run.doorFileProblem = "-D needs the path of a door information file or its directory";
    run.noDoorFile = true;
  } else {
    ChooseDoorFileFor(run, cl.dropPath);
  }
  toolkit::AssignShared(run.doorFile, run.doorDir + run.doorFileName, kDoorModes);
  toolkit::AssignShared(run.dataFile, dataName, kDoorModes);
  run.info.userName = "LOCAL USAGE";
  ReadDoorFile(run);
  // The caller's line is known now: the local screen never shares it.
  platform::SettleLocalScreen();
  // Tested only after the file is read, since the file can turn a requested local run into a
  // remote one and the reverse.
  if (!run.info.localMode) OpenCallerPort(run);
  platform::Con().SetCheckBreak(false);
}

}  // namespace doorkit
