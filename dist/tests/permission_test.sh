#!/usr/bin/env bash
# A file the program may not open ends it with its exit code and a line on standard error that
# names the DOS path, the host path and the host's reason. Run as an unprivileged user: root
# passes every permission check, so as root each program runs as "nobody".
# Usage: permission_test.sh SAMPLE_DIR PROGRAM_PATH...
sample=$1
shift
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null || ! getent passwd 65534 >/dev/null; then
    echo "SKIP: running as root, and there is no setpriv or no user 65534 to run the programs as"
    exit 77
  fi
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
source "$(dirname "$0")/common.sh"

# program | what is shut off (made when missing) | keys | exit code | action and DOS path in the
# line | its host path | where the line goes: standard error, or the TWLOG file for a door,
# whose standard error may be its caller's line
scenarios() {
  cat <<'CASES'
mktwmenu|DISPLAY|10\rCA|5|Runtime error 5 creating C:\DISPLAY\MAIN10.CLR|DISPLAY/MAIN10.CLR|err
twnodcfg|TWNODE.DAT||1|error opening C:\TWNODE.DAT|TWNODE.DAT|err
twsyscfg|TWSYSTEM.DAT||1|error opening C:\TWSYSTEM.DAT|TWSYSTEM.DAT|err
twhelp|TARNWICK.HLP||0|error opening C:\TARNWICK.HLP|TARNWICK.HLP|err
twguess|TWDOORS.DAT||1|error opening C:\TWDOORS.DAT|TWDOORS.DAT|log
mktwfbbs|WORK/TWSYSTEM.DAT||0|error opening C:\WORK\TWSYSTEM.DAT|WORK/TWSYSTEM.DAT|err
CASES
}

for bin in "$@"; do
  name=$(basename "$bin")
  # A copy the unprivileged user can reach wherever the build tree lies.
  mkdir -p "$scratch/bin"
  cp "$bin" "$scratch/bin/$name"
  bin=$scratch/bin/$name
  line=$(scenarios | grep "^$name|") || {
    fail "$name has no permission scenario here"
    continue
  }
  IFS='|' read -r _ target keys code what host where <<<"$line"
  bbs=$scratch/$name
  cp -r "$sample" "$bbs"
  chmod -R u+w,a+rX "$bbs"
  # A directory stays listable but takes no new files; a file cannot be opened: no one may read
  # it, its owner too (the user the tests run as, when that is not root), yet it is not a
  # read-only file as DOS sees one, which its owner could not write.
  [ -e "$bbs/$target" ] || touch "$bbs/$target"
  if [ -d "$bbs/$target" ]; then chmod 555 "$bbs/$target"; else chmod 200 "$bbs/$target"; fi
  : >"$scratch/log"
  chmod 666 "$scratch/log"
  (cd "$bbs" && printf "$keys" | env -u TWDRIVES TWLOG="$scratch/log" "${as_user[@]}" "$bin" \
    >"$scratch/out" 2>"$scratch/err")
  got=$?
  [ "$got" -eq "$code" ] || fail "$name: exit code $got, not $code"
  want="$name: $what ($bbs/$host): Permission denied"
  grep -qxF -- "$want" "$scratch/$where" || fail "$name: its $where lacks '$want': $(cat "$scratch/$where")"
  [ "$where" = log ] && [ -s "$scratch/err" ] && fail "$name wrote to standard error: $(cat "$scratch/err")"
done

finish "all $# programs name the file and the reason of a permission failure"
