#!/usr/bin/env bash
# Runs the tests of the mended faults many times over (a benchmark of their soundness, not CI):
# each reproduction REPS times (default 100), the races RACES times (default 3000), the stress
# test STRESS times (default 20; about 6 s each). Stops at the first failing round.
# Usage: scripts/repeat-faults.sh [REPS] [RACES] [STRESS]
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-100}
races=${2:-3000}
stress=${3:-20}
bash scripts/build.sh >/dev/null
b=build
run() {
  local bin=$1 filter=$2 n=$3
  echo "== $filter x $n"
  "$b/$bin" --gtest_filter="$filter" --gtest_repeat="$n" --gtest_break_on_failure \
    --gtest_brief=1 >/tmp/repeat-faults.$$ 2>&1 || { tail -30 /tmp/repeat-faults.$$; exit 1; }
  grep -c '^\[  PASSED  \]' /tmp/repeat-faults.$$ | sed 's/^/rounds passed: /'
}
run helpmaint/helpmaint_tests 'HelpConcurrencyTest.AddsFromSeveralProcessesAtOnceAllLand' "$races"
run helpmaint/helpmaint_tests 'HelpConcurrencyTest.ChangeMadeOnAnotherNodeDuringAnEditIsKept' "$reps"
run nodecfg/nodecfg_tests 'NodeFile.MenuWriteKeepsWhatACommandLineRunChangedMeanwhile:NodeFile.FailedCreationLeavesNoFileToBeRefusedLater' "$reps"
run nodecfg/nodecfg_tests 'Menus.TypedPathFromAStartDirectoryLongerThanDosCanName*:Menus.ControlBytesOfStoredStringsShowAsGlyphsInPlace' "$reps"
run menumaker/menumaker_tests 'MenuMakerRun.FailedWriteKeepsTheOldMenuWhole:MenuMakerRun.NodeRecordUnderANodeEditorsWriteIsWaitedFor:MenuMakerRun.StartDirectoryLongerThanDosCanName*' "$reps"
run bbsdata/bbsdata_tests 'RecordFileTest.*Creation*' "$reps"
run stress/stress_tests 'Faults/*:ClosedDescriptors.*' "$reps"
run stress/stress_tests 'StressTest.*' "$stress"
rm -f /tmp/repeat-faults.$$
