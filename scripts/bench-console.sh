#!/usr/bin/env bash
# Console measurements on a real terminal (a tmux pane of 80x25), with the console check
# program built by CMake:
#   1. CPU used by a program idle at a key prompt for 5 seconds (bar: under 1%)
#   2. start-up to first drawn screen: whole runs of "twconcheck --once" (start, draw, end),
#      an upper bound of the start-up time (bar: a few milliseconds)
#   3. how soon a lone ESC reaches the program (bar: about 50 ms)
# Usage: scripts/bench-console.sh [build-dir]     (default: build)
set -euo pipefail
build=${1:-build}
tool=$(cd "$build" && pwd)/platform/twconcheck
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }
sock=twbench$$
dir=$(mktemp -d)
tm() { tmux -u -L "$sock" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
now_ms() { date +%s%3N; }
wait_for() {  # wait_for TEXT: until the pane shows TEXT (20 s at most)
  local end=$(( $(now_ms) + 20000 ))
  until tm capture-pane -p | grep -qF -- "$1"; do
    [ "$(now_ms)" -lt "$end" ] || { echo "timed out waiting for: $1" >&2; exit 1; }
    sleep 0.005
  done
}

tm -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 \
  "$tool --pid $dir/pid; exec sleep 600"
wait_for "Q quits:"
pid=$(cat "$dir/pid")
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
t0=$(ticks)
sleep 5
t1=$(ticks)
idle=$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.2f", d * 100 / (5 * hz) }')
echo "idle at a prompt for 5 s: ${idle}% CPU (bar: < 1%)"

tm send-keys b
wait_for "X closes the box"
start=$(now_ms)
tm send-keys Escape
wait_for "Keys: 27 "
echo "lone ESC reached the program after $(( $(now_ms) - start )) ms, polling included (bar: ~50 ms)"
tm kill-server 2>/dev/null || true

runs=50
tm -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 \
  "s=\$(date +%s%N); i=0; while [ \$i -lt $runs ]; do $tool --once; i=\$((i+1)); done; e=\$(date +%s%N); echo \$(( (e - s) / $runs / 1000 )) > $dir/us; exec sleep 600"
end=$(( $(now_ms) + 60000 ))
until [ -s "$dir/us" ]; do
  [ "$(now_ms)" -lt "$end" ] || { echo "start-up runs timed out" >&2; exit 1; }
  sleep 0.05
done
echo "terminal run (start, first screen, end): $(awk -v u="$(cat "$dir/us")" 'BEGIN { printf "%.2f", u / 1000 }') ms a run"
s=$(date +%s%N)
for ((i = 0; i < runs; i++)); do "$tool" --once </dev/null >/dev/null; done
e=$(date +%s%N)
echo "stream run (no terminal): $(awk -v n=$(( (e - s) / runs )) 'BEGIN { printf "%.2f", n / 1e6 }') ms a run"
awk -v x="$idle" 'BEGIN { exit !(x < 1.0) }' || { echo "idle CPU over the bar" >&2; exit 1; }
