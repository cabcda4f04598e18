#!/bin/bash
# Makes sample/TWNODE.DAT with twnodcfg itself, run without a terminal: the creation question is
# answered "y" on standard input, the switch sets the minimum baud rate, and the new file's four
# directories (WORK, DISPLAY, EXTNOD1, MESSAGE) are made under sample/, which the program sees
# as C:\ (so the paths in the record read C:\WORK\ and so on).
# Usage: scripts/make-sample-nodecfg.sh [path/to/twnodcfg]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prog="${1:-$root/build/nodecfg/twnodcfg}"
mkdir -p "$root/sample"
rm -f "$root/sample/TWNODE.DAT"
printf 'y' | TWDRIVES="C=$root/sample" "$prog" /B2400
for d in WORK DISPLAY EXTNOD1 MESSAGE; do
  touch "$root/sample/$d/.keep"
done
