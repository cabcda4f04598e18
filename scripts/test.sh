#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
# Usage: scripts/test.sh [release|asan|tsan]; tsan runs the serial, line and door tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
bash scripts/install-deps.sh
case "$kind" in
  asan) dir=build-asan ;;
  tsan) dir=build-tsan ;;
  *) dir=build ;;
esac
only=()
[ "$kind" = tsan ] && only=(-L 'platform_tests|doorkit_tests|guess_tests')
echo "Building the suite in $dir/ (the first build takes a few minutes; its progress follows)..." >&2
bash scripts/build.sh "$kind"
echo "Running the tests (about half a minute; each one is listed as it ends)..." >&2
ctest --test-dir "$dir" --output-on-failure -j "${TW_JOBS:-$(nproc)}" "${only[@]}"
