#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan, into build-fuzz/) and runs each on a copy of
# its seed corpus in fuzz/corpus/<name>/.
# Usage: scripts/fuzz.sh [-t SECONDS | -n RUNS | -c CPU_SECONDS] [-j JOBS] [-m] [TARGET...]
#   -t SECONDS      time per target (default 60)
#   -n RUNS         stop each target after RUNS inputs instead
#   -c CPU_SECONDS  run each target until it has used this much processor time (the long run:
#                   scripts/fuzz.sh -c 3600 -j 8 -m)
#   -j JOBS         run this many targets at once (default 1)
#   -m              afterwards merge each target's corpus, minimised, into fuzz/corpus/<name>/
# TARGET names such as helpfile; default all. Each target's figures (inputs run, processor
# seconds, coverage features, findings) go to build-fuzz/stats/<name>; a finding stops the
# script with exit code 1 and its input is kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=60
runs=""
cpu=""
jobs=1
merge=""
while getopts "t:n:c:j:m" opt; do
  case "$opt" in
    t) secs=$OPTARG ;;
    n) runs=$OPTARG ;;
    c) cpu=$OPTARG ;;
    j) jobs=$OPTARG ;;
    m) merge=1 ;;
    *) echo "usage: $0 [-t SECONDS | -n RUNS | -c CPU_SECONDS] [-j JOBS] [-m] [TARGET...]" >&2; exit 2 ;;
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
    targets+=("$(basename "$src" _fuzz.cpp)")
  done
fi
for name in "${targets[@]}"; do
  [ -x "$dir/fuzz/${name}_fuzz" ] || { echo "no fuzz target $name" >&2; exit 2; }
done
mkdir -p "$dir/findings" "$dir/stats"

# Processor seconds a process has used (user and system), from /proc.
cpu_of() {
  local ticks
  ticks=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  echo $((ticks / $(getconf CLK_TCK)))
}

# Runs one target; its exit status is 0 when it found nothing.
run_target() {
  local name=$1 bin="$dir/fuzz/$1_fuzz" work="$dir/corpus/$1" log="$dir/$1.log"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  local limit=(-max_total_time="$secs")
  [ -n "$runs" ] && limit=(-runs="$runs")
  [ -n "$cpu" ] && limit=(-max_total_time=$((cpu * 20)))
  local start=$SECONDS
  "$bin" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/${name}-" "$work" 2>"$log" &
  local pid=$! used=0
  if [ -n "$cpu" ]; then
    # The fuzzer's own processor time decides, however busy the machine is; it is stopped
    # with SIGINT, which it answers with its final figures.
    while kill -0 "$pid" 2>/dev/null; do
      used=$(cpu_of "$pid")
      if [ "$used" -ge "$cpu" ]; then kill -INT "$pid" 2>/dev/null || true; break; fi
      sleep 10
    done
  fi
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 72 ] && rc=0  # interrupted as asked
  [ -n "$cpu" ] || used=$((SECONDS - start))
  {
    echo "target $name"
    echo "inputs $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}')"
    echo "cpu_seconds $used"
    echo "wall_seconds $((SECONDS - start))"
    echo "features $(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')"
    echo "corpus $(ls "$work" | wc -l)"
    echo "findings $([ "$rc" -eq 0 ] && echo 0 || ls "$dir/findings" | grep -c "^$name-" || true)"
  } >"$dir/stats/$name"
  if [ "$rc" -ne 0 ]; then
    tail -40 "$log" >&2
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$log" || true
}

failed=()
pids=()
names=()
for name in "${targets[@]}"; do
  if [ -n "$cpu" ]; then what="$cpu processor s"; elif [ -n "$runs" ]; then what="$runs inputs"
  else what="$secs s"; fi
  echo "== $name ($what)"
  run_target "$name" &
  pids+=($!)
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
done

if [ -n "$merge" ]; then
  for name in "${targets[@]}"; do
    mkdir -p "fuzz/corpus/$name" "$dir/merged/$name"
    rm -rf "$dir/merged/$name"/*
    "$dir/fuzz/${name}_fuzz" -merge=1 -timeout=10 -rss_limit_mb=2048 "$dir/merged/$name" \
      "fuzz/corpus/$name" "$dir/corpus/$name" >"$dir/$name.merge.log" 2>&1
    rm -f "fuzz/corpus/$name"/*
    cp "$dir/merged/$name"/* "fuzz/corpus/$name"/
    echo "$name: $(ls "fuzz/corpus/$name" | wc -l) inputs in fuzz/corpus/$name"
  done
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs in $dir/findings/)" >&2
  exit 1
fi
