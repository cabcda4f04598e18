#!/usr/bin/env bash
# Runs the programs over copies of sample/ with scripted keys (the plain stream backend reads them
# from stdin) and compares what they leave behind -- menus, record files, the help file -- with
# what the programs of a baseline commit leave after the same runs: any difference fails. The
# screen transcripts are compared too and a difference is shown; it fails only with
# TW_STRICT_SCREENS=1, since the plain stream backend's transcript may change on its own (a
# platform change) while the programs draw the same screens.
#
# Usage: scripts/check-outputs.sh [build-dir]   (default build/, built beforehand)
#   TW_BASELINE=<commit>  the programs to compare with (default: the commit before the shared
#                         record library); built once into $TMPDIR/tw-outputs-<commit>/
#   TW_KEEP=1             keep the run directories for a look afterwards
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
new_build=$(cd "${1:-build}" && pwd)
baseline=${TW_BASELINE:-64c4c62}
baseline=$(git rev-parse --short=12 "$baseline^{commit}")
ref_src=${TMPDIR:-/tmp}/tw-outputs-$baseline
ref_build=$ref_src/build
programs=(nodecfg/twnodcfg syscfg/twsyscfg menumaker/mktwmenu helpmaint/twhelp)

if [[ ! -x $ref_build/helpmaint/twhelp ]]; then
  echo "building the baseline programs of $baseline in $ref_src"
  rm -rf "$ref_src"
  mkdir -p "$ref_src"
  git archive "$baseline" | tar -x -C "$ref_src"
  cmake -S "$ref_src" -B "$ref_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BENCH=OFF >/dev/null
  cmake --build "$ref_build" -j "${TW_JOBS:-4}" --target twnodcfg twsyscfg mktwmenu twhelp >/dev/null
fi
for p in "${programs[@]}"; do
  [[ -x $new_build/$p ]] || { echo "missing $new_build/$p (build first)" >&2; exit 2; }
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
failed=0
for run in "${runs[@]}"; do
  IFS='|' read -r name start program keys args <<<"$run"
  for side in ref new; do
    dir=$work/$side/$name
    mkdir -p "$dir"
    at=$dir
    if [[ $start == sample* ]]; then
      cp -r "$root/sample/." "$dir/"
      [[ $start == sample/* ]] && at=$dir/${start#sample/}
    fi
    bin=$ref_build/$program
    [[ $side == new ]] && bin=$new_build/$program
    # shellcheck disable=SC2086  # the arguments are split on purpose
    rc=0
    (cd "$at" && printf "$keys" | env -u TWDRIVES timeout 60 "$bin" $args) \
      >"$work/$side/$name.screen" 2>&1 || rc=$?
    echo "exit code $rc" >>"$work/$side/$name.screen"
  done
  if ! diff -r "$work/ref/$name" "$work/new/$name" >/dev/null; then
    echo "DIFFERENT FILES: $name"
    diff -r "$work/ref/$name" "$work/new/$name" || true
    failed=1
  elif ! cmp -s "$work/ref/$name.screen" "$work/new/$name.screen"; then
    echo "same files, other screen transcript: $name"
    diff "$work/ref/$name.screen" "$work/new/$name.screen" | head -20 || true
    [[ ${TW_STRICT_SCREENS:-} == 1 ]] && failed=1
  else
    echo "same: $name"
  fi
done
if [[ $failed == 1 ]]; then
  echo "outputs differ from $baseline" >&2
  exit 1
fi
echo "all outputs byte-identical to $baseline"
