#!/usr/bin/env bash
# Every program has a man page that man renders without a warning, with the sections a sysop
# looks for, in a UTF-8 locale and in the plain C locale (where man draws in ASCII).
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
  for locale in C C.UTF-8; do
    text=$(LC_ALL=$locale MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=w -l "$page" 2>"$err" </dev/null)
    warnings=$(grep -v '^$' "$err")
    [ -z "$warnings" ] || fail "$prog.1 renders with warnings in $locale:"$'\n'"$warnings"
  done
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
    grep -q "^$section\$" <<<"$text" || fail "$prog.1 has no $section section"
  done
  grep -q "^ *$prog - " <<<"$text" || fail "$prog.1 does not name $prog"
done
finish "$# man pages render without warnings"
