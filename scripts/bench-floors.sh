#!/usr/bin/env bash
# The suite's programs against the floor programs of bench/floors/, each pair interleaved in one
# run (medians; the spread is the first to third quartile of the rounds' ratios):
#   listing: mktwfbbs building the listing of 4,096 ZIPs             bar: ratio <= 3.0
#   append:  1% new ZIPs appended to the listing of 16,384            bar: ratio <= 3.0
#   startup: "twnodcfg /B9600" against a C++ hello, same libraries    bar: ratio <= 1.5
#   first byte: the door's first byte on its caller's line            bar: ratio <= 3.0
#   echo: a typed digit's echo                                        bar: ratio <= 4.0
#   line cpu: CPU per byte at 115200 bps against a 4 ms-paced writer  bar: ratio <= 2.0,
#             line_use 0.97 .. 1.03
# Usage: scripts/bench-floors.sh [build-dir] [filter]   (default: build, all; a release build)
#   filter: a regular expression after "BM_Floor", e.g. '(Listing|Append)'
# The machine's other load falls on both sides of a pair alike; the ratios are what to compare.
set -euo pipefail
. "$(dirname "$0")/lib/bench.sh"
bench=${1:-build}/bench/tw_bench
[ -x "$bench" ] || { echo "no $bench: build first (with Google Benchmark installed)" >&2; exit 2; }
bench_rows=$("$bench" --benchmark_filter="BM_Floor${2:-}" 2>/dev/null | grep BM_Floor || true)
status=0
report() {  # report NAME ROW BAR UNIT
  local row
  row=$(grep -F -- "$2" <<<"$bench_rows" || true)
  [ -n "$row" ] || return 0
  awk -v name="$1" -v bar="$3" -v unit="$4" -v r="$(counter 'ratio' "$2")" \
    -v lo="$(counter ratio_lo "$2")" -v hi="$(counter ratio_hi "$2")" \
    -v o="$(counter ours "$2")" -v f="$(counter floor "$2")" -v u="$(counter line_use "$2")" 'BEGIN {
    ok = r <= bar && (u == "" || (u >= 0.97 && u <= 1.03))
    printf "%-10s %9.3f %s against %9.3f %s: %.2fx (%.2f..%.2f), bar %.1fx", name, o, unit, f, unit, r, lo, hi, bar
    if (u != "") printf ", line_use %.3f", u
    print ok ? "  ok" : "  MISSED"
    exit ok ? 0 : 1 }' || status=1
}
report listing BM_FloorListing 3.0 ms
report append BM_FloorAppend 3.0 ms
report startup BM_FloorStartup 1.5 ms
report "first byte" BM_FloorFirstByte 3.0 ms
report echo BM_FloorEcho 4.0 ms
report "line cpu" BM_FloorLineCpu 2.0 "us/B"
exit $status
