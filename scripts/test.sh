#!/usr/bin/env bash
# Builds the suite and runs every test. Usage: scripts/test.sh [release|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
dir=build; [ "$kind" = asan ] && dir=build-asan
echo "Building the suite in $dir/ (the first build takes a few minutes; its progress follows)..." >&2
bash scripts/build.sh "$kind"
echo "Running the tests (about half a minute; each one is listed as it ends)..." >&2
ctest --test-dir "$dir" --output-on-failure -j "${TW_JOBS:-$(nproc)}"
