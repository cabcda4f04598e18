#!/bin/bash
# Makes sample/WORK/TWSYSTEM.DAT with twsyscfg itself, run without a terminal in the node's work
# files directory, where the system record lives: the keys go in one at a time (the program drops
# keys typed ahead of each menu prompt, as on a real keyboard).
# Usage: scripts/make-sample-syscfg.sh [path/to/twsyscfg]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$root/build/syscfg/twsyscfg}"
mkdir -p "$root/sample/WORK"
rm -f "$root/sample/WORK/TWSYSTEM.DAT"
cd "$root/sample/WORK"
keys() {
  for k in "$@"; do
    printf '%b' "$k"
    sleep 0.3
  done
}
# Create the file, then on the Sysop Data screen: name, user name, password; then quit.
keys y S A 'morgan vale\r' y B 'the keeper\r' y C 'sample pass\r' y Q Q |
  TWDRIVES="C=$root/sample" "$prog"
# Switches with no menus at all.
TWDRIVES="C=$root/sample" "$prog" /T90 /L60 /O3 </dev/null
