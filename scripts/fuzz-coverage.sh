#!/usr/bin/env bash
# Line coverage that each fuzz target's committed corpus reaches in the code it reads input
# with: the targets are built with clang's source-based coverage (into build-cov/), each replays
# fuzz/corpus/<name>/, and llvm-cov reports the lines of its reader's sources.
# Usage: scripts/fuzz-coverage.sh [TARGET...]   (default all); prints "name lines-covered%".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=build-cov
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DTW_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null

# The sources each target exists to exercise: a file, or FILE:NAME,NAME for the routines of a
# file that the target calls (the rest of such a file is the program's flow, not its reader).
declare -A reads=(
  [ansiscreen]="doorkit/ansiscreen.cpp"
  [diz]="filelist/diz.cpp filelist/arj.cpp"
  [doorinfo]="doorkit/doorinfo.cpp"
  [drivemap]="platform/dos/drives.cpp:ConfigureDrives,HostPath"
  [dropfile]="doorkit/dropfiles.cpp"
  [filearea]="filelist/areas.cpp:NormalizeDirPath,ListingNameFor filelist/listing.cpp:ListedName filelist/check.cpp:IsEntryLine"
  [helpfile]="helpmaint/helpfile.cpp"
  [keys]="platform/console/keys.cpp"
  [linesetting]="platform/serial/linesetting.cpp"
  [menudefs]="menumaker/menudefs.cpp"
  [noderecord]="bbsdata/noderecord.cpp bbsdata/recordfile.cpp"
  [systemrecord]="bbsdata/systemrecord.cpp bbsdata/recordfile.cpp"
  [telnet]="platform/serial/telnet.cpp"
  [topten]="guess/topten.cpp"
)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" _fuzz.cpp)"); done
fi
cmake --build "$dir" -j "${TW_JOBS:-$(nproc)}" --target "${targets[@]/%/_replay}" >/dev/null
for name in "${targets[@]}"; do
  bin=$dir/fuzz/${name}_replay
  sources=(${reads[$name]:-})
  [ ${#sources[@]} -gt 0 ] || { echo "$name: no sources named for it in $0" >&2; continue; }
  rm -f "$dir/$name".prof*
  LLVM_PROFILE_FILE="$dir/$name.profraw" "$bin" "fuzz/corpus/$name" >/dev/null
  llvm-profdata-14 merge -sparse "$dir/$name.profraw" -o "$dir/$name.profdata"
  lines=0 missed=0
  for source in "${sources[@]}"; do
    file=${source%%:*}
    if [ "$file" = "$source" ]; then
      read -r l m < <(llvm-cov-14 report "$bin" -instr-profile="$dir/$name.profdata" "$file" |
        awk '$1 == "TOTAL" {print $(NF-5), $(NF-4)}')
    else
      # Per routine: name, regions, missed, cover, lines, missed lines, ...
      read -r l m < <(llvm-cov-14 report -show-functions "$bin" -instr-profile="$dir/$name.profdata" \
        "$file" | c++filt | awk -v want="${source#*:}" '
          BEGIN { n = split(want, w, ",") }
          { for (i = 1; i <= n; i++) if (index($0, "::" w[i] "(") || index($0, "::" w[i] "[")) {
              l += $(NF-5); m += $(NF-4); break } }
          END { print l + 0, m + 0 }')
    fi
    lines=$((lines + l)); missed=$((missed + m))
  done
  pct=$(awk -v l="$lines" -v m="$missed" 'BEGIN { printf "%.1f%%", l ? 100 * (l - m) / l : 0 }')
  echo "$name $pct of $lines lines (${sources[*]})"
done
