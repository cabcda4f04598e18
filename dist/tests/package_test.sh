#!/usr/bin/env bash
# The Debian package declares what it needs, unpacks into a scratch root, and every program in
# it runs from there with its man page beside it.
# Usage: package_test.sh BUILD_DIR PROGRAM...
build=$1
shift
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
done
[ -f "$root/usr/share/doc/tarnwick-tools/README.md" ] || fail "no README in /usr/share/doc"
# Nothing but the programs, their pages and documents.
others=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/man/man1/*' \
  ! -path './usr/share/doc/tarnwick-tools/*')
[ -z "$others" ] || fail "unexpected files: $others"

finish "$(basename "$deb") installs and runs its $# programs"
