#!/usr/bin/env bash
# Builds the suite. Usage: scripts/build.sh [release|asan]  (default release, into build/ or build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
kind=${1:-release}
case "$kind" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DTW_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${TW_JOBS:-$(nproc)}"
