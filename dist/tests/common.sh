# What the tests of the built programs share (sourced): a scratch directory removed at the end,
# failures counted, and the ending that reports them.
set -uo pipefail
scratch=$(mktemp -d)
chmod 755 "$scratch"  # an unprivileged user may have to work in it
# Directories a test shut off are opened again first: only root removes what is in them as they are.
trap 'chmod -R u+rwX "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends the test: the given line when nothing failed, exit code 1 when something did.
finish() {
  [ "$failures" -eq 0 ] && echo "$*"
  exit $((failures > 0))
}
