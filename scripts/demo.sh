#!/usr/bin/env bash
# Builds the suite and starts one of its programs in a fresh working copy of the bundled sample
# BBS directory (sample/ copied to run/bbs, which is drive C: of the programs), in the directory
# a sysop starts it in: the system editor in the node's work files directory (run/bbs/WORK, where
# the file lister reads the same TWSYSTEM.DAT), every other program in the BBS's directory.
# Usage: scripts/demo.sh [PROGRAM] [arguments...]   (an unknown name lists the programs)
#        scripts/demo.sh twguess --telnet [PORT]   (the door waits for a telnet caller)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prog=${1:-mktwmenu}
[ $# -gt 0 ] && shift
# The suite's programs are the files in the folders' main/.
known=$(for src in "$root"/*/main/*.cpp; do basename "$src" .cpp; done | sort)
if [ "$prog" = --help ] || [ "$prog" = -h ]; then
  echo "Usage: scripts/demo.sh [PROGRAM] [ARGUMENTS...]  (default mktwmenu). The programs are:"
  sed 's/^/  /' <<<"$known"
  exit 0
fi
if ! grep -qx -- "$prog" <<<"$known"; then
  echo "No program called $prog in the suite. The programs are:" >&2
  sed 's/^/  /' <<<"$known" >&2
  echo "Usage: scripts/demo.sh [PROGRAM] [ARGUMENTS...]" >&2
  exit 2
fi
echo "Building the suite in build/ (the first build takes a few minutes; its progress follows)..." >&2
bash scripts/install-deps.sh >&2
bash scripts/build.sh >&2
bin=$(find "$root/build" -maxdepth 3 -type f -name "$prog" -perm -u+x | head -n 1)
[ -n "$bin" ] || { echo "$prog was not built; see the build messages above." >&2; exit 2; }
rm -rf "$root/run/bbs"
mkdir -p "$root/run"
cp -r "$root/sample" "$root/run/bbs"
bbs=$root/run/bbs
cd "$bbs"
# The door on a port to try it from: "scripts/demo.sh twguess --telnet [PORT]" waits for one
# caller on the loopback address (play from "telnet localhost PORT") while the local screen shows
# the sysop's side.
if [ "$prog" = twguess ] && [ "${1:-}" = --telnet ]; then
  port=${2:-2323}
  {
    printf '1\r\nTelnet Caller\r\n\r\n\r\n38400\r\n1\r\n\r\n\r\n\r\nTRUE\r\n50\r\n'
    printf '\r\n%.0s' 1 2 3 4 5 6 7
    printf 'TRUE\r\n38400\r\n'
  } >TWDOORS.DAT
  echo "Running $prog in $PWD with COM1 on 127.0.0.1 port $port: telnet localhost $port" >&2
  TWDRIVES="C=$PWD" TWCOM1="listen:127.0.0.1:$port" exec "$bin"
fi
# The door with no caller on a line: the sysop plays it at the local keyboard.
if [ "$prog" = twguess ] && [ $# -eq 0 ]; then
  set -- /L
fi
drives="C=$bbs"
[ "$prog" = twsyscfg ] && cd WORK
echo "Running $prog${*:+ $*} in $PWD (drive C: is $bbs)" >&2
# The file lister's sample has a CD-ROM drive: sample/CDROM, read-only.
[ "$prog" = mktwfbbs ] && drives="$drives;D=$bbs/CDROM:ro"
TWDRIVES="$drives" "$bin" "$@"
