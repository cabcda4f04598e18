#!/usr/bin/env bash
# Serial line measurement: a steady 115200 bps stream through a pseudo-terminal with the door's
# port settings. Bars: line_use about 1.0 (the line kept full), cpu_use under 0.05.
# Usage: scripts/bench-serial.sh [build-dir]     (default: build; a release build is meant)
set -euo pipefail
build=${1:-build}
bench=$build/bench/tw_bench
[ -x "$bench" ] || { echo "no $bench: build first (with Google Benchmark installed)" >&2; exit 2; }
out=$("$bench" --benchmark_filter=BM_SerialStream --benchmark_format=console 2>/dev/null | grep BM_SerialStream)
echo "$out"
line=$(sed -n 's/.*line_use=\([0-9.]*\).*/\1/p' <<<"$out")
cpu=$(sed -n 's/.*cpu_use=\([0-9.]*\).*/\1/p' <<<"$out")
awk -v l="$line" -v c="$cpu" 'BEGIN {
  ok = (l >= 0.97 && c < 0.05)
  printf "line_use %.3f (bar >= 0.97), cpu_use %.3f (bar < 0.05): %s\n", l, c, ok ? "ok" : "MISSED"
  exit ok ? 0 : 1 }'
