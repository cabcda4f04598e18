#!/usr/bin/env bash
# The sample BBS holds one copy of each record, where the programs look for it: TWNODE.DAT in the
# BBS's directory, TWSYSTEM.DAT in the node's work files directory, which the system editor
# started there and the file lister (reading the node record's work files path) both find.
# Usage: sample_test.sh SAMPLE_DIR TWSYSCFG
sample=$1
twsyscfg=$2
source "$(dirname "$0")/common.sh"

for name in TWNODE.DAT TWSYSTEM.DAT TWFAREA.DAT TARNWICK.HLP; do
  copies=$(cd "$sample" && find . -iname "$name" | sort | tr '\n' ' ')
  case $name in
    TWSYSTEM.DAT) want="./WORK/$name " ;;
    *) want="./$name " ;;
  esac
  [ "$copies" = "$want" ] || fail "$name: copies $copies, not $want"
done
# The work files path of the node record (a string of 28 at offset 18), where the lister looks.
work=$(dd if="$sample/TWNODE.DAT" bs=1 skip=19 count="$(od -An -tu1 -j18 -N1 "$sample/TWNODE.DAT")" 2>/dev/null)
[ "$work" = 'C:\WORK\' ] || fail "the node's work files path is $work"
bbs=$scratch/bbs
cp -r "$sample" "$bbs"
out=$(cd "$bbs/WORK" && printf 'Q' | TWDRIVES="C=$bbs" "$twsyscfg" 2>&1)
[[ $out == *"MAIN MENU"* && $out != *"not found"* ]] || fail "twsyscfg in WORK: ${out:0:300}"
[ -z "$(cd "$bbs" && find . -iname TWSYSTEM.DAT ! -path ./WORK/TWSYSTEM.DAT)" ] || fail "twsyscfg made another copy"

finish "the sample holds each record once, where the programs look"
