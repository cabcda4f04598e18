# What the bench-*.sh scripts share (sourced, not run): running some benchmarks of tw_bench and
# reading their counters.

# run_benchmarks FILTER [build-dir]: runs the benchmarks whose names match FILTER, prints their
# rows and keeps them in $bench_rows. Ends the script with 2 when tw_bench is not built.
run_benchmarks() {
  local bench=${2:-build}/bench/tw_bench
  [ -x "$bench" ] || { echo "no $bench: build first (with Google Benchmark installed)" >&2; exit 2; }
  bench_rows=$("$bench" --benchmark_filter="$1" --benchmark_format=console 2>/dev/null | grep "$1")
  echo "$bench_rows"
}

# counter NAME [ROW]: the value of counter NAME in the first row that has it (of the rows naming
# ROW, when given).
counter() {
  grep -F -- "${2:-}" <<<"$bench_rows" | sed -n "s/.*$1=\([0-9.e+-]*\).*/\1/p" | head -n 1
}
