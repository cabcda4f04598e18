#include "doorkit/doorstart.h"

#include "doorkit/dropfiles.h"
#include "doorkit/serialport.h"
#include "doorkit/sharedretry.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "toolkit/text.h"

namespace doorkit {

namespace {

constexpr int16_t kLocalSecurity = 10;
void MissingFile() {
  platform::Console& con = platform::Con();
  con.TextColor(7);
  con.WriteLn("A required .DAT file was not found!");
  con.WriteLn("Halting!!!");
  con.WriteLn("Local Usage:");
  con.WriteLn("TWGUESS /L");
  platform::TellIoFailure();  // "not found" may be a file there that cannot be opened
  platform::Halt(kExitToBbs);
}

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
  const bool askedLocal = run.info.localMode;
  const int code = ResetRetrying(file);
  if (code != 0) {
    if (!askedLocal) MissingFile();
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
  for (int lineNo = 1; readable; ++lineNo) {
    readable = EofRetrying(file, atEnd);
    if (!readable || atEnd) break;
    readable = ReadLnRetrying(file, line);
    if (!readable) break;
    if (drop) {
      ApplyDropLine(format, dropInfo, lineNo, line);
    } else {
      ApplyDoorLine(run.info, lineNo, line);
    }
  }
  toolkit::CloseQuietly(file);
  if (!readable) {
    // Still held by another node after the retries: what was read cannot be trusted to name
    // the caller's line, so the file counts as unreadable.
    if (!askedLocal) MissingFile();
    run.info = DoorInfo{};
    run.info.securityLevel = kLocalSecurity;
    run.info.localMode = true;
    return;
  }
  if (drop) {
    TakeDropInfo(format, dropInfo, run.info);
  } else if (run.info.callerBaud == 0) {
    run.info.localMode = true;
  }
}

void OpenCallerPort(DoorRun& run) {
  const uint8_t port = run.info.commPort;
  InitPorts();
  SetReceiveFlowControl(port, {.xonXoff = false, .rts = false, .dtr = false});
  SetBufferSizes(port, 4096, 2);
  const int32_t rate = run.info.useCallerBaud ? run.info.callerBaud : run.info.portBaud;
  if (OpenPort(port, rate, 8, 1, 'N')) {
    SetLineEventProc(&platform::proc::WakeKeyWait);
    return;
  }
  platform::Console& con = platform::Con();
  con.WriteLn("\xFE Comm Port Number " + toolkit::IntToText(port) + " is not responding!");
  con.WriteLn("\xFE Halting!");
  if (const char* msg = PortMessage(PortError())) con.WriteLn(msg);
  platform::Halt(kExitNormal);
}

void StartDoor(DoorRun& run, const std::vector<std::string>& args, std::string_view dataName) {
  platform::AddExitProc([&run] { DoorExitHandler(run); });
  run.info.localMode = false;
  if (!args.empty()) {
    const std::string first = toolkit::UpperCaseText(args[0]);
    if (first.find("/L") != std::string::npos || first.find("LOCAL") != std::string::npos)
      run.info.localMode = true;
  }
  run.doorFileName = ChooseDoorFile();
  // The door information file is read beside the BBS's own opens; an appended data file keeps
  // the other nodes out until it is closed.
  constexpr toolkit::StreamModes kDoorModes{.read = toolkit::kModeReadDenyNone,
                                            .append = toolkit::kModeCompatible};
  toolkit::AssignShared(run.doorFile, run.doorFileName, kDoorModes);
  toolkit::AssignShared(run.dataFile, dataName, kDoorModes);
  run.info.userName = "LOCAL USAGE";
  ReadDoorFile(run);
  if (!run.info.localMode) OpenCallerPort(run);
  platform::Con().SetCheckBreak(false);
}

}  // namespace doorkit
