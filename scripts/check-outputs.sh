#!/usr/bin/env bash
# Runs the programs over copies of sample/ (or an empty directory) with scripted keys (the plain
# stream backend reads them from stdin) and compares what they leave behind -- menus, record
# files, the help file -- and their screen transcripts with the golden files committed in
# dist/tests/outputs/: every byte must match. CTest runs it as the test outputs_match_golden_files
# (label outputs).
#
# Usage: scripts/check-outputs.sh [--update] [build-dir]   (default build/, built beforehand)
#   --update  writes the golden files anew from this build: for a change that is meant to alter
#             what a program writes or shows (the diff of dist/tests/outputs/ then shows it)
#   TW_KEEP=1 keeps the run directories for a look afterwards
#
# The runs are on a fixed date and time (faketime), in UTC and a UTF-8 locale. The golden files
# of a run <name> in dist/tests/outputs/<name>/: screen.txt (standard output
# and error, then "exit code N"), files/ (every file the run made or changed, at its path in the
# BBS directory) and removed.txt (the files it removed, when there are any).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
update=0
if [[ ${1:-} == --update ]]; then
  update=1
  shift
fi
build=$(cd "${1:-build}" && pwd)
golden=$root/dist/tests/outputs
programs=(nodecfg/twnodcfg syscfg/twsyscfg menumaker/mktwmenu helpmaint/twhelp)
command -v faketime >/dev/null || { echo "faketime is missing (scripts/install-deps.sh)" >&2; exit 2; }
for p in "${programs[@]}"; do
  [[ -x $build/$p ]] || { echo "missing $build/$p (build first)" >&2; exit 2; }
done

# One run: name, start (sample, sample/DIR to start in DIR of the copy, or empty), program, keys
# (printf format), arguments. The system editor starts where the system record lies: WORK.
runs=(
  "node-switches|sample|nodecfg/twnodcfg||/B9600 /C- /L+ /U2.5 /P+ /S+ /M- /F-"
  "node-switches-refused|sample|nodecfg/twnodcfg||/Bx /U-1 /Z"
  "node-menus|sample|nodecfg/twnodcfg|TABCDEFGHIQMS3\\ryB19200\\ryPATM\\ryHUD1\\r2\\ryQFAC:\\\\WORK\\ryQCN7\\ryP99\\ryM1200\\ryQDxQ|"
  "node-create|empty|nodecfg/twnodcfg|y|"
  "node-create-declined|empty|nodecfg/twnodcfg|n|"
  "system-switches|sample/WORK|syscfg/twsyscfg||/B- /D+ /F- /O5 /L30 /P- /S+ /T90 /V3"
  "system-menus|sample/WORK|syscfg/twsyscfg|TABCDEFGHIJKLMQNA123\\ryF99\\ryQSAJane Sysop\\ryBJANE\\ryDsecret\\rsecret\\rQDxQ|"
  "system-create|empty|syscfg/twsyscfg|y|"
  "menus-all|sample|menumaker/mktwmenu|10\\rAAYYY5\\rCA\\r20\\rBDYnY\\e|"
  "menus-door-order|sample|menumaker/mktwmenu|99\\rRO\\r99\\rAAYYYYYY\\e|"
  "help-add-change|sample|helpmaint/twhelp| A;\\rFirst line\\r\\\\\\rThird\\r\\r\\ryTopic twelve\\r\\r\\r\\r\\r\\rnC3\\r\\eC2\\rChanged\\r\\r\\r\\r\\r\\r+-G5\\rQ|"
  "help-create|empty|helpmaint/twhelp| ANew topic\\r\\r\\r\\r\\r\\rnQ|"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-outputs-XXXXXX")
[[ ${TW_KEEP:-} == 1 ]] || trap 'rm -rf "$work"' EXIT

# What a run left, as the golden files keep it: the files it made or changed and those it removed.
result() {
  local dir=$1 start=$2 out=$3 rel
  # files/ only when the run left a file: git keeps no empty directory among the golden files.
  (cd "$dir" && find . -type f | sort) | while read -r rel; do
    rel=${rel#./}
    if [[ $start == sample* && -f $root/sample/$rel ]] && cmp -s "$root/sample/$rel" "$dir/$rel"; then
      continue
    fi
    mkdir -p "$out/files/$(dirname "$rel")"
    cp "$dir/$rel" "$out/files/$rel"
  done
  if [[ $start == sample* ]]; then
    (cd "$root/sample" && find . -type f | sort) | while read -r rel; do
      rel=${rel#./}
      [[ -f $dir/$rel ]] || echo "$rel" >>"$out/removed.txt"
    done
  fi
}

failed=0
for run in "${runs[@]}"; do
  IFS='|' read -r name start program keys args <<<"$run"
  dir=$work/run/$name
  mkdir -p "$dir"
  at=$dir
  if [[ $start == sample* ]]; then
    cp -r "$root/sample/." "$dir/"
    [[ $start == sample/* ]] && at=$dir/${start#sample/}
  fi
  out=$work/result/$name
  mkdir -p "$out"
  rc=0
  # shellcheck disable=SC2086  # the arguments are split on purpose
  # On a fixed date: a new record holds the day it was made.
  (cd "$at" && printf "$keys" | env -u TWDRIVES -u TWLOCAL LC_ALL=C.UTF-8 TZ=UTC \
    FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=verify_asan_link_order=0 \
    faketime -f "@2026-06-01 12:00:00" \
    timeout 60 "$build/$program" $args) >"$out/screen.txt" 2>&1 || rc=$?
  echo "exit code $rc" >>"$out/screen.txt"
  result "$dir" "$start" "$out"
  if [[ $update == 1 ]]; then
    rm -rf "${golden:?}/$name"
    mkdir -p "$golden"
    cp -r "$out" "$golden/$name"
    echo "written: $name"
  elif [[ ! -d $golden/$name ]]; then
    echo "NO GOLDEN FILES: $name (scripts/check-outputs.sh --update writes them)"
    failed=1
  elif ! diff -r "$golden/$name" "$out" >"$work/$name.diff" 2>&1; then
    echo "DIFFERENT: $name"
    head -40 "$work/$name.diff"
    failed=1
  else
    echo "same: $name"
  fi
done
if [[ $failed == 1 ]]; then
  echo "outputs differ from dist/tests/outputs/ (a change meant to alter them: scripts/check-outputs.sh --update)" >&2
  exit 1
fi
[[ $update == 1 ]] || echo "all outputs byte-identical to dist/tests/outputs/"
