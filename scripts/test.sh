#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
# Usage: scripts/test.sh [release|asan|tsan]; tsan runs the serial, line and door tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
bash scripts/install-deps.sh
bash scripts/build.sh "$kind"
case "$kind" in
  asan) dir=build-asan ;;
  tsan) dir=build-tsan ;;
  *) dir=build ;;
esac
only=()
[ "$kind" = tsan ] && only=(-L 'platform_tests|doorkit_tests|guess_tests')
ctest --test-dir "$dir" --output-on-failure -j "${TW_JOBS:-$(nproc)}" "${only[@]}"
