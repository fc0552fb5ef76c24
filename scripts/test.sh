#!/usr/bin/env bash
# Sets up, builds and runs every test: the native tree, the 32-bit Windows
# tree under Wine, and the comparison of the two.
#
# With --sanitize: only the native tests, built into build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer included).
# With --tsan: the native tests under ThreadSanitizer, in build-tsan/ (all but
# the output-format matrix).
#
# A tree in which ctest finds no test at all fails: that is a build without
# its tests, not a pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
case "${1:-}" in
    --sanitize|--tsan)
        skip=()
        if [ "$1" = --sanitize ]; then
            export BUILD_DIR=$root/build-sanitize
            sanitizer=-DYC_SANITIZE=ON
            export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
        else
            export BUILD_DIR=$root/build-tsan
            sanitizer=-DYC_TSAN=ON
            export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp ${TSAN_OPTIONS:-}"
            # The output-format matrix runs one encode per case through
            # FFmpeg's (uninstrumented) encoders: slow under ThreadSanitizer
            # and adding nothing the pipeline's own media tests do not cover.
            skip=(-E 'MediaFormats')
        fi
        "$root/scripts/build.sh" "$sanitizer" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYC_BUILD_BENCH=OFF -DYC_WIN32_BUILD_DIR=
        ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$(nproc)" "${skip[@]}"
        exit 0
        ;;
esac

"$root/scripts/setup-win32.sh"
export WIN32_BUILD_DIR=$root/build-win32
"$root/scripts/build-win32.sh"
export BUILD_DIR=$root/build
"$root/scripts/build.sh" -DYC_BUILD_TESTS=ON -DYC_WIN32_BUILD_DIR="$WIN32_BUILD_DIR"

echo "test: native tree, and native against 32-bit Windows"
ctest --test-dir "$BUILD_DIR" --no-tests=error --output-on-failure -j "$(nproc)"
echo "test: 32-bit Windows tree under Wine"
ctest --test-dir "$WIN32_BUILD_DIR" --no-tests=error --output-on-failure -j "$(nproc)"
