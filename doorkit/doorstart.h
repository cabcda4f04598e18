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
  std::string doorDir;       // the DOS directory of the door information file ("" current)
  std::string doorFileName;  // its name in doorDir
  // Why no door information file could be chosen, for the line told at the end; empty when one
  // was found (an open that fails then tells its own reason).
  std::string doorFileProblem;
  bool noDoorFile = false;  // nothing to open at all (-D named no usable file)
  toolkit::SharedTextFile doorFile;
  toolkit::SharedTextFile dataFile;  // the door's own shared file, bound at start-up
  DoorConsole console{info};
};

// Start-up: installs the exit procedure, reads the command line ("-D PATH" or "--dropfile PATH"
// names the door information file or the directory it is in; "/L" or "LOCAL" in the first other
// argument asks for a local run), chooses and reads the door information file, settles the local
// screen, binds dataName to run.dataFile (in the current directory) and opens the caller's port
// in a remote run. Ends the run with the missing-file
// lines (exit code 1) or the port lines (exit code 0) when it cannot serve a caller.
void StartDoor(DoorRun& run, const std::vector<std::string>& args, std::string_view dataName);

// The parts of start-up, for tests. ChooseDoorFileFor sets doorDir, doorFileName and, when no
// file can be read, doorFileProblem; dropPath is -D's PATH (empty: the current directory).
void ChooseDoorFileFor(DoorRun& run, const std::string& dropPath);
void ReadDoorFile(DoorRun& run);
void OpenCallerPort(DoorRun& run);

}  // namespace doorkit
