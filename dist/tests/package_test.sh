#!/usr/bin/env bash
# The Debian package declares what it needs, unpacks into a scratch root, and every program in
# it runs from there with its man page beside it; it holds the licence, the changelog and the
# sample BBS as examples, Debian's checker finds no error and no warning in it, and in a hardened
# build every program binds at once and calls the fortified functions.
# Usage: package_test.sh BUILD_DIR HARDENED(ON|OFF) SAMPLE_DIR PROGRAM...
build=$1
hardened=$2
sample=$3
shift 3
source "$(dirname "$0")/common.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
deb=$(find "$scratch/out" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no .deb made" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
libs=(libc6 libstdc++6 libncursesw6)
# The file lister reads archives with libarchive.
[[ " $* " == *" mktwfbbs "* ]] && libs+=(libarchive13)
for lib in "${libs[@]}"; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# The archive tools the file lister starts: recommended, so that apt brings them along.
if [[ " $* " == *" mktwfbbs "* ]]; then
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for tool in unzip arj; do
    [[ ", $recommends," == *", $tool,"* ]] || fail "Recommends lacks $tool: $recommends"
  done
fi
[ "$(dpkg-deb -f "$deb" Package)" = tarnwick-tools ] || fail "package name $(dpkg-deb -f "$deb" Package)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
for prog in "$@"; do
  bin=$root/usr/bin/$prog
  [ -x "$bin" ] || { fail "$prog is not in /usr/bin"; continue; }
  ldd "$bin" | grep -q 'not found' && fail "$prog: $(ldd "$bin" | grep 'not found')"
  out=$("$bin" --version </dev/null)
  [ "$out" = "$prog (TARNWICK sysop tools) $version" ] || fail "$prog --version: '$out'"
  "$bin" --help </dev/null | grep -q "^Usage: $prog" || fail "$prog --help"
  [ -f "$root/usr/share/man/man1/$prog.1.gz" ] || fail "no man page for $prog"
  if [ "$hardened" = ON ]; then
    # Read whole first: grep -q would end the pipe early, and pipefail would take that as no.
    dynamic=$(readelf -dW "$bin")
    symbols=$(readelf --dyn-syms -W "$bin")
    grep -q 'FLAGS.*\bNOW\b\|BIND_NOW' <<<"$dynamic" || fail "$prog is not linked with BIND_NOW"
    [[ $(readelf -lW "$bin") == *GNU_RELRO* ]] || fail "$prog has no RELRO segment"
    grep -q '__[a-z_]*_chk\b' <<<"$symbols" || fail "$prog calls no fortified function"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$prog has no stack protector"
  fi
done
doc=$root/usr/share/doc/tarnwick-tools
# The README for the sysop: how to run the programs, not how to build them.
[ -f "$doc/README.md" ] || fail "no README in /usr/share/doc"
grep -q 'scripts/\|cmake\|ctest' "$doc/README.md" && fail "the README points at the build: $(grep -m1 'scripts/\|cmake\|ctest' "$doc/README.md")"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "no machine-readable copyright"
grep -q '^Copyright: .*the TARNWICK tools authors' "$doc/copyright" || fail "copyright holder"
zcat "$doc/changelog.gz" | head -1 | grep -q "^tarnwick-tools ($version)" || fail "changelog: $(zcat "$doc/changelog.gz" | head -1)"
diff -r --exclude=.keep "$sample" "$doc/examples" >&2 || fail "the examples are not the sample BBS"
# For the sysop only: no document of the code's own.
[ "$(ls "$doc" | tr '\n' ' ')" = "README.md changelog.gz copyright examples systemd " ] ||
  fail "documents: $(ls "$doc" | tr '\n' ' ')"
[ "$(ls "$doc/systemd" | tr '\n' ' ')" = "README twguess.socket twguess@.service " ] ||
  fail "the door's service examples: $(ls "$doc/systemd" | tr '\n' ' ')"
if command -v lintian >/dev/null; then
  report=$(lintian "$deb" 2>&1 | grep '^[EW]: ')
  [ -z "$report" ] || fail "lintian: $report"
fi
# Nothing but the programs, their pages and documents.
others=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/man/man1/*' \
  ! -path './usr/share/doc/tarnwick-tools/*')
[ -z "$others" ] || fail "unexpected files: $others"

finish "$(basename "$deb") installs and runs its $# programs"
