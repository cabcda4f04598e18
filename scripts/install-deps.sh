#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and test. Does nothing when all are present.
set -euo pipefail
pkgs=(cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang-format python3 clang libclang-rt-14-dev man-db groff-base dpkg-dev telnet expect)
# mktwfbbs: the archive library, zip and bzip2 for its test archives, unzip and 7z for the PKZIP
# methods the library does not read.
pkgs+=(libarchive-dev zip bzip2 unzip p7zip-full lhasa arj)
# twguess: the telnet protocol library; the service launchers its tests start it through.
pkgs+=(libtelnet-dev systemd socat)
# The package check, the soak's chart, ctags for the tree checks, llvm-cov for fuzz coverage.
pkgs+=(lintian gnuplot-nox universal-ctags llvm-14)
# The output check runs the programs on a fixed date.
pkgs+=(faketime)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
