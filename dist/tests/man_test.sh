#!/usr/bin/env bash
# Every program has a man page that man renders without a warning, with the sections a sysop
# looks for.
# Usage: man_test.sh MAN_DIR PROGRAM...
dir=$1
shift
source "$(dirname "$0")/common.sh"
err=$scratch/err
for prog in "$@"; do
  page=$dir/$prog.1
  if [ ! -f "$page" ]; then
    fail "no man page for $prog"
    continue
  fi
  text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=w -l "$page" 2>"$err" </dev/null)
  warnings=$(grep -v '^$' "$err")
  [ -z "$warnings" ] || fail "$prog.1 renders with warnings:"$'\n'"$warnings"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
    grep -q "^$section\$" <<<"$text" || fail "$prog.1 has no $section section"
  done
  grep -q "^ *$prog - " <<<"$text" || fail "$prog.1 does not name $prog"
done
finish "$# man pages render without warnings"
