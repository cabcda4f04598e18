#!/usr/bin/env bash
# Builds the suite and runs every test. Usage: scripts/test.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
bash scripts/build.sh "$kind"
dir=build; [ "$kind" = asan ] && dir=build-asan
ctest --test-dir "$dir" --output-on-failure -j "${TW_JOBS:-$(nproc)}"
