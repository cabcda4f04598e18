#!/usr/bin/env bash
# Door measurements with a caller on a pseudo-terminal at 115200 bps, in real time:
#   long text: line_use about 1.0 (the line kept full), cpu_use under 0.05
#   idle at a prompt: idle_cpu under 0.01
#   answer: the first byte of a game's answer within 10 ms of the caller's Enter (answer_max_ms)
#   echo: a typed digit's echo within 4 times a minimal echo program's on the same line, a pty
#   and a socket (echo_ratio)
# Usage: scripts/bench-door.sh [build-dir]     (default: build; a release build is meant)
set -euo pipefail
. "$(dirname "$0")/lib/bench.sh"
run_benchmarks BM_Door "${1:-build}"
awk -v l="$(counter line_use)" -v c="$(counter cpu_use)" -v i="$(counter idle_cpu)" \
  -v a="$(counter answer_max_ms)" -v m="$(counter answer_ms)" -v e="$(counter echo_ms)" \
  -v b="$(counter base_echo_ms)" -v r="$(counter echo_ratio)" \
  -v se="$(counter echo_ms EchoLatency/1)" -v sb="$(counter base_echo_ms EchoLatency/1)" \
  -v sr="$(counter echo_ratio EchoLatency/1)" 'BEGIN {
  ok = (l >= 0.97 && c < 0.05 && i < 0.01 && a <= 10 && r > 0 && r <= 4 && sr > 0 && sr <= 4)
  printf "long text: line_use %.3f (bar >= 0.97), cpu_use %.3f (bar < 0.05)\n", l, c
  printf "idle at a prompt: cpu %.4f (bar < 0.01)\n", i
  printf "answer after Enter: mean %.2f ms, longest %.2f ms (bar <= 10 ms)\n", m, a
  printf "echo of a digit on a pty: %.3f ms, a minimal echo program %.3f ms: %.2f times (bar <= 4)\n", e, b, r
  printf "echo of a digit on a socket: %.3f ms, a minimal echo program %.3f ms: %.2f times (bar <= 4)\n", se, sb, sr
  print ok ? "ok" : "MISSED"
  exit ok ? 0 : 1 }'
