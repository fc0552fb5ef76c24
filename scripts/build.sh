#!/usr/bin/env bash
# Configures and builds the native tree in build/ (or $BUILD_DIR), tests
# included. Arguments go to CMake's configure step (-DYC_BUILD_TESTS=OFF
# among them leaves the tests out), except `--target NAME`, which builds
# NAME only and may be repeated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
configure=()
targets=()
while [ $# -gt 0 ]; do
    case $1 in
        --target)
            [ $# -ge 2 ] || { echo "build.sh: --target needs a name" >&2; exit 2; }
            targets+=(--target "$2")
            shift 2
            ;;
        *)
            configure+=("$1")
            shift
            ;;
    esac
done
# Tests on unless the arguments say otherwise: a tree that an earlier
# configure left without them gets them back.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DYC_BUILD_TESTS=ON "${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
