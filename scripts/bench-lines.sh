#!/usr/bin/env bash
# The door over a socket line: a long text at 115200 bps (line_use about 1.0: the line keeps the
# port's pace; cpu_use under 0.05) and the door idle at a prompt (idle_cpu under 0.01).
# Usage: scripts/bench-lines.sh [build-dir]     (default: build; a release build is meant)
set -euo pipefail
build=${1:-build}
bench=$build/bench/tw_bench
[ -x "$bench" ] || { echo "no $bench: build first (with Google Benchmark installed)" >&2; exit 2; }
out=$("$bench" --benchmark_filter='BM_Socket' --benchmark_format=console 2>/dev/null | grep BM_Socket)
echo "$out"
line=$(sed -n 's/.*BM_SocketLongText.*line_use=\([0-9.]*\).*/\1/p' <<<"$out")
cpu=$(sed -n 's/.*BM_SocketLongText.*cpu_use=\([0-9.]*\).*/\1/p' <<<"$out")
idle=$(sed -n 's/.*BM_SocketIdleDoor.*idle_cpu=\([0-9.e-]*\).*/\1/p' <<<"$out")
awk -v l="$line" -v c="$cpu" -v i="$idle" 'BEGIN {
  ok = (l >= 0.9 && c < 0.05 && i < 0.01)
  printf "line_use %.3f (bar >= 0.9), cpu_use %.3f (bar < 0.05), idle_cpu %.4f (bar < 0.01): %s\n",
         l, c, i, ok ? "ok" : "MISSED"
  exit ok ? 0 : 1 }'
