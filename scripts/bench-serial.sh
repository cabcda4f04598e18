#!/usr/bin/env bash
# Serial line measurement: a steady 115200 bps stream through a pseudo-terminal with the door's
# port settings. Bars: line_use about 1.0 (the line kept full), cpu_use under 0.05.
# Usage: scripts/bench-serial.sh [build-dir]     (default: build; a release build is meant)
set -euo pipefail
. "$(dirname "$0")/lib/bench.sh"
run_benchmarks BM_SerialStream "${1:-build}"
awk -v l="$(counter line_use)" -v c="$(counter cpu_use)" 'BEGIN {
  ok = (l >= 0.97 && c < 0.05)
  printf "line_use %.3f (bar >= 0.97), cpu_use %.3f (bar < 0.05): %s\n", l, c, ok ? "ok" : "MISSED"
  exit ok ? 0 : 1 }'
