#!/usr/bin/env bash
# Builds the suite and makes its Debian package, tarnwick-tools_VERSION_ARCH.deb, in build/, then
# lets Debian's checker look at it: an error or a warning of lintian fails the script.
# Usage: scripts/package.sh [--maintainer "Name <address>"]   (or TW_MAINTAINER in the environment)
# Install it with: sudo apt install ./build/tarnwick-tools_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
maintainer=${TW_MAINTAINER:-}
while [ $# -gt 0 ]; do
  case $1 in
    --maintainer) maintainer=${2:?--maintainer needs \"Name <address>\"}; shift 2 ;;
    *) echo "usage: scripts/package.sh [--maintainer \"Name <address>\"]" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
bash scripts/build.sh release
# The maintainer stays as set until it is set again.
[ -n "$maintainer" ] && cmake -S . -B build -DTW_MAINTAINER="$maintainer" >/dev/null
cmake --build build -j "${TW_JOBS:-$(nproc)}" --target man_pages
(cd build && cpack -G DEB)
deb=$(ls -1 "$PWD"/build/tarnwick-tools_*.deb)
if command -v lintian >/dev/null; then
  report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  [ -n "$report" ] && echo "$report"
  if grep -q '^[EW]: ' <<<"$report"; then
    echo "lintian found errors or warnings in $deb" >&2
    exit 1
  fi
fi
echo "$deb"
