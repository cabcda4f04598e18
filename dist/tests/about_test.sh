#!/usr/bin/env bash
# Each program answers --help and --version anywhere on its command line with its text on
# standard output and exit code 0, and leaves the BBS directory it runs in exactly as it was
# (contents, sizes, times, modes).
# Usage: about_test.sh SAMPLE_DIR PROGRAM_PATH...
sample=$1
shift
version=$(sed -n 's/^project(tarnwick_tools VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
source "$(dirname "$0")/common.sh"
snapshot() {
  (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -print0 | sort -z |
    xargs -0 sha256sum)
}

for bin in "$@"; do
  name=$(basename "$bin")
  bbs=$scratch/$name
  cp -a "$sample" "$bbs"
  before=$(snapshot "$bbs")
  # Each line: the arguments, then which text they must give.
  while read -r want args; do
    out=$(cd "$bbs" && env -u TWDRIVES "$bin" $args </dev/null 2>"$scratch/err")
    code=$?
    [ "$code" -eq 0 ] || fail "$name $args: exit code $code"
    [ -s "$scratch/err" ] && fail "$name $args: wrote to standard error: $(cat "$scratch/err")"
    case $want in
      help)
        [[ $out == "Usage: $name"* ]] || fail "$name $args: no usage text: ${out:0:80}"
        [[ $out == *"--version"* ]] || fail "$name $args: usage text lacks --version"
        ;;
      version)
        [ "$out" = "$name (TARNWICK sysop tools) $version" ] || fail "$name $args: version line '$out'"
        ;;
    esac
  done <<'CASES'
help --help
version --version
help /C+ /L- /B2400 --help
version /L LOCAL --version --help
help --help --version
CASES
  [ "$(snapshot "$bbs")" = "$before" ] || fail "$name changed its directory: $(diff <(echo "$before") <(snapshot "$bbs") | head -5)"
done

finish "all $# programs answer --help and --version and touch nothing"
