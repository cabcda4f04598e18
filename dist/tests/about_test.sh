#!/usr/bin/env bash
# Each program answers --help (and -h, /?) and --version anywhere on its command line with its
# text on standard output and exit code 0, and leaves the directory it runs in exactly as it was
# (contents, sizes, times, modes): a copy of the sample BBS, and an empty directory, where
# nothing may be created.
# Usage: about_test.sh SAMPLE_DIR PROGRAM_PATH...
sample=$1
shift
version=$(sed -n 's/^project(tarnwick_tools VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
source "$(dirname "$0")/common.sh"
set -f  # "/?" is an argument, not a pattern
snapshot() {
  (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -print0 | sort -z |
    xargs -0 sha256sum)
}

for bin in "$@"; do
  name=$(basename "$bin")
  for where in sample empty; do
    bbs=$scratch/$name-$where
    if [ $where = sample ]; then cp -a "$sample" "$bbs"; else mkdir "$bbs"; fi
    before=$(snapshot "$bbs")
    # Each line: the arguments, then which text they must give.
    while read -r want args; do
      out=$(cd "$bbs" && env -u TWDRIVES "$bin" $args </dev/null 2>"$scratch/err")
      code=$?
      [ "$code" -eq 0 ] || fail "$name $args ($where): exit code $code"
      [ -s "$scratch/err" ] && fail "$name $args ($where): wrote to standard error: $(cat "$scratch/err")"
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
help -h
help /?
help /C+ /B2400 -h
help /L /?
help /? --version
CASES
    [ "$(snapshot "$bbs")" = "$before" ] || fail "$name changed its $where directory: $(diff <(echo "$before") <(snapshot "$bbs") | head -5)"
  done
done

finish "all $# programs answer --help, -h, /? and --version and touch nothing"
