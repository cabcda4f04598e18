#!/usr/bin/env bash
# The door over a socket line: a long text at 115200 bps (line_use about 1.0: the line keeps the
# port's pace; cpu_use under 0.05) and the door idle at a prompt (idle_cpu under 0.01), its caller
# on standard I/O and on a handed-over descriptor.
# Usage: scripts/bench-lines.sh [build-dir]     (default: build; a release build is meant)
set -euo pipefail
. "$(dirname "$0")/lib/bench.sh"
run_benchmarks BM_Socket "${1:-build}"
awk -v l="$(counter line_use BM_SocketLongText)" -v c="$(counter cpu_use BM_SocketLongText)" \
  -v i="$(counter idle_cpu BM_SocketIdleDoor/fd:0)" -v f="$(counter idle_cpu BM_SocketIdleDoor/fd:1)" 'BEGIN {
  ok = (l >= 0.9 && c < 0.05 && i != "" && i < 0.01 && f != "" && f < 0.01)
  printf "line_use %.3f (bar >= 0.9), cpu_use %.3f (bar < 0.05), idle_cpu %.4f on stdio, %.4f on fd:3 (bar < 0.01): %s\n",
         l, c, i, f, ok ? "ok" : "MISSED"
  exit ok ? 0 : 1 }'
