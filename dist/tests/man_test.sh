#!/usr/bin/env bash
# Every program has a man page that man renders without a warning, with the sections a sysop
# looks for.
# Usage: man_test.sh MAN_DIR PROGRAM...
set -uo pipefail
dir=$1
shift
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failures=0
for prog in "$@"; do
  page=$dir/$prog.1
  if [ ! -f "$page" ]; then
    echo "FAIL: no man page for $prog" >&2
    failures=$((failures + 1))
    continue
  fi
  text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings=w -l "$page" 2>"$err" </dev/null)
  warnings=$(grep -v '^$' "$err")
  if [ -n "$warnings" ]; then
    echo "FAIL: $prog.1 renders with warnings:" >&2
    echo "$warnings" >&2
    failures=$((failures + 1))
  fi
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
    if ! grep -q "^$section\$" <<<"$text"; then
      echo "FAIL: $prog.1 has no $section section" >&2
      failures=$((failures + 1))
    fi
  done
  grep -q "^ *$prog - " <<<"$text" || {
    echo "FAIL: $prog.1 does not name $prog" >&2
    failures=$((failures + 1))
  }
done
[ "$failures" -eq 0 ] && echo "$# man pages render without warnings"
exit $((failures > 0))
