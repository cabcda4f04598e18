#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan, into build-fuzz/) and runs each on a copy of
# its seed corpus in fuzz/corpus/<name>/.
# Usage: scripts/fuzz.sh [-t SECONDS] [-n RUNS] [TARGET...]
#   -t SECONDS  time per target (default 60); -n RUNS  stop each target after RUNS inputs instead
#   (scripts/fuzz.sh -n 10000000 is the long run). TARGET names such as helpfile; default all.
# A finding stops the script with exit code 1; the input is kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=60
runs=""
while getopts "t:n:" opt; do
  case "$opt" in
    t) secs=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-n RUNS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bash scripts/install-deps.sh
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FUZZ=ON \
  -DTW_BENCH=OFF -DTW_WERROR=ON >/dev/null
cmake --build "$dir" -j "${TW_JOBS:-$(nproc)}" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" _fuzz.cpp)
    targets+=("$name")
  done
fi

mkdir -p "$dir/findings"
limit=(-max_total_time="$secs")
[ -n "$runs" ] && limit=(-runs="$runs")
failed=()
for name in "${targets[@]}"; do
  bin="$dir/fuzz/${name}_fuzz"
  [ -x "$bin" ] || { echo "no fuzz target $name" >&2; exit 2; }
  work="$dir/corpus/$name"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== $name (${runs:+$runs inputs}${runs:-$secs s})"
  if ! "$bin" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/${name}-" "$work" 2>"$dir/$name.log"; then
    tail -40 "$dir/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$dir/$name.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs in $dir/findings/)" >&2
  exit 1
fi
