#!/usr/bin/env bash
# Builds the suite and makes its Debian package, tarnwick-tools_VERSION_ARCH.deb, in build/.
# Install it with: sudo apt install ./build/tarnwick-tools_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release
(cd build && cpack -G DEB)
ls -1 "$PWD"/build/tarnwick-tools_*.deb
