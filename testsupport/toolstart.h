// The start of the tests' helper programs, which all act as another node on a host directory
// mapped as drive C:.
#pragma once

namespace testsupport {

// With argsFit, maps drive C: to the host directory argv[1]. A call that does not fit is told as
// "usage: NAME ARGS", a directory that cannot be mapped as "NAME: why", both on standard error;
// false then, and the program ends with exit code 2.
bool StartTool(const char* name, const char* args, bool argsFit, char** argv);

}  // namespace testsupport
