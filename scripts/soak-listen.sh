#!/usr/bin/env bash
# Soak of the listening telnet line: a thousand callers in a row (loopback only) connect, talk and
# hang up, half of them hung up by the door's escape and "ATH"; afterwards the process must hold
# the descriptors and threads it held after the first caller, and no file may be left.
# Usage: scripts/soak-listen.sh [CYCLES] [build-dir]     (defaults: 1000, build)
set -euo pipefail
cycles=${1:-1000}
build=${2:-build}
tool=$build/doorkit/listensoak
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }
timeout 900 "$tool" "$cycles"
