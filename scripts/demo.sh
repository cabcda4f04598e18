#!/usr/bin/env bash
# Builds the suite and starts one of its programs in a fresh working copy of the bundled sample
# BBS directory (sample/ copied to run/bbs, which is drive C: of the programs).
# Usage: scripts/demo.sh [mktwmenu|twnodcfg|twsyscfg|twhelp|...] [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prog=${1:-mktwmenu}
[ $# -gt 0 ] && shift
echo "Building the suite (the first build takes a minute)..." >&2
bash scripts/build.sh >/dev/null
bin=$(find "$root/build" -maxdepth 3 -type f -name "$prog" -perm -u+x | head -n 1)
if [ -z "$bin" ]; then
  echo "No program called $prog in this build." >&2
  exit 2
fi
rm -rf "$root/run/bbs"
mkdir -p "$root/run"
cp -r "$root/sample" "$root/run/bbs"
cd "$root/run/bbs"
echo "Running $prog in $PWD (drive C:)" >&2
TWDRIVES="C=$PWD" "$bin" "$@"
