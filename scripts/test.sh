#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize the build goes to
# build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ "${1:-}" = "--sanitize" ]; then
    export BUILD_DIR=$root/build-sanitize
    "$root/scripts/build.sh" -DYC_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else
    export BUILD_DIR=$root/build
    "$root/scripts/build.sh" -DYC_BUILD_TESTS=ON
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
