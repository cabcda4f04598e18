// A door's run: start-up from the door information file, the caller's port, the exit procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doorkit/doorconsole.h"
#include "doorkit/doorinfo.h"
#include "toolkit/sharedfile.h"

namespace doorkit {

// Everything one run of a door holds. It must outlive the run's exit procedures (made with
// toolkit::MakeRunState, or held by a test around the run), so the door's exit procedure can close
// its files whatever ended the run.
struct DoorRun {
  DoorInfo info;
  std::string doorFileName;
  toolkit::SharedTextFile doorFile;
  toolkit::SharedTextFile dataFile;  // the door's own shared file, bound at start-up
  DoorConsole console{info};
};

// Start-up: installs the exit procedure, reads the command line ("/L" or "LOCAL" in the first
// argument asks for a local run), chooses and reads the door information file, binds dataName to
// run.dataFile and opens the caller's port in a remote run. Ends the run with the missing-file
// lines (exit code 1) or the port lines (exit code 0) when it cannot serve a caller.
void StartDoor(DoorRun& run, const std::vector<std::string>& args, std::string_view dataName);

// The parts of start-up, for tests.
void ReadDoorFile(DoorRun& run);
void OpenCallerPort(DoorRun& run);

}  // namespace doorkit
