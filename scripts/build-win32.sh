#!/usr/bin/env bash
# Cross-builds the 32-bit Windows plug-ins (velmar.auf, tessolve.auf,
# drovane.auf), our host, ycfilter.exe and the tests into build-win32/ (or
# $WIN32_BUILD_DIR), and packs the release zip. Run scripts/setup-win32.sh
# first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WIN32_BUILD_DIR:-$root/build-win32}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cmake --build "$build" --target release
