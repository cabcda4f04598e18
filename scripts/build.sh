#!/usr/bin/env bash
# Builds the suite. Usage: scripts/build.sh [release|asan|tsan]  (default release, into build/,
# build-asan/ or build-tsan/). It installs nothing: scripts/install-deps.sh does that, and
# scripts/test.sh, scripts/demo.sh and .ci/run run it first.
# The ThreadSanitizer build holds the programs whose threads meet (the serial machine, the caller's
# lines, the door) and their tests: platform_tests, doorkit_tests and guess_tests.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
targets=()
case "$kind" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON) ;;
  tsan)
    dir=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TSAN=ON -DTW_BENCH=OFF)
    targets=(--target platform_tests doorkit_tests guess_tests)
    ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DTW_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${TW_JOBS:-$(nproc)}" "${targets[@]}"
