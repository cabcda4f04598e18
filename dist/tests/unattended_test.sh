#!/usr/bin/env bash
# The unattended runs of the real programs, as cron starts them: standard input at its end, no
# terminal. mktwmenu --level N --yes writes what the interactive run writes when told "all", each
# file a line on standard output, and refuses a missing definition file with a line on standard
# error and a non-zero exit code, writing nothing; mktwfbbs --area N --yes lists the files that
# have a FILE_ID.DIZ and names the others on standard error.
# Usage: unattended_test.sh SAMPLE_DIR MKTWMENU MKTWFBBS
sample=$1
mktwmenu=$2
mktwfbbs=$3
source "$(dirname "$0")/common.sh"

bbs=$scratch/menus
cp -r "$sample" "$bbs"
cp -r "$sample" "$scratch/asked"
# The interactive run, all menus of level 10 with the sysop menus, as the reference.
(cd "$scratch/asked" && printf '10\rAAyyy\033' | env -u TWDRIVES "$mktwmenu" >/dev/null 2>&1)
for round in 1 2; do
  out=$(cd "$bbs" && env -u TWDRIVES "$mktwmenu" --level 10 --yes </dev/null 2>"$scratch/err")
  code=$?
  [ "$code" -eq 0 ] || fail "mktwmenu --level 10 --yes: exit code $code: $(cat "$scratch/err")"
  [ -s "$scratch/err" ] && fail "round $round wrote to standard error: $(cat "$scratch/err")"
  [ "$(wc -l <<<"$out")" -eq 18 ] || fail "round $round: $(wc -l <<<"$out") lines, not 18: $out"
  [[ $(head -1 <<<"$out") == 'C:\DISPLAY\MAIN10.CLR' ]] || fail "first line: $(head -1 <<<"$out")"
  diff -r "$scratch/asked/DISPLAY" "$bbs/DISPLAY" >&2 || fail "round $round differs from the asked run"
  echo "old" >"$bbs/DISPLAY/TWORD10.RIP"
done

rm "$bbs/TWFILE.MNU" "$bbs"/DISPLAY/*
out=$(cd "$bbs" && env -u TWDRIVES "$mktwmenu" --level 10 --yes </dev/null 2>"$scratch/err")
code=$?
[ "$code" -ne 0 ] || fail "a missing TWFILE.MNU ends with exit code 0"
grep -q 'TWFILE.MNU' "$scratch/err" || fail "the missing file is not named: $(cat "$scratch/err")"
[ -z "$out" ] || fail "a refused run reported: $out"
[ -z "$(ls "$bbs/DISPLAY")" ] || fail "a refused run wrote $(ls "$bbs/DISPLAY")"

bbs=$scratch/files
cp -r "$sample" "$bbs"
out=$(cd "$bbs" && TWDRIVES="C=$bbs" "$mktwfbbs" --area 2 --new --yes </dev/null 2>"$scratch/err")
code=$?
[ "$code" -eq 0 ] || fail "mktwfbbs --area 2 --new --yes: exit code $code: $(cat "$scratch/err")"
[ "$out" = $'area 2: added STARTREK.ZIP\narea 2: added TETRIX.ZIP\narea 2: made C:\\FILES\\GAMES\\TWFILES.BBS' ] ||
  [ "$out" = $'area 2: added TETRIX.ZIP\narea 2: added STARTREK.ZIP\narea 2: made C:\\FILES\\GAMES\\TWFILES.BBS' ] ||
  fail "mktwfbbs reported: $out"
[ "$(cat "$scratch/err")" = "mktwfbbs: area 2: NODIZ.ZIP has no FILE_ID.DIZ: not listed" ] ||
  fail "mktwfbbs told: $(cat "$scratch/err")"
[ "$(tail -n +7 "$bbs/FILES/GAMES/TWFILES.BBS" | cut -c1-12 | sort | tr -d ' ' | tr '\n' ,)" = "STARTREK.ZIP,TETRIX.ZIP," ] ||
  fail "the listing's entries: $(tail -n +7 "$bbs/FILES/GAMES/TWFILES.BBS" | cut -c1-12)"

finish "unattended runs write what the asked ones do, and refuse with a reason"
