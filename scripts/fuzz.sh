#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for a
# bounded time, starting from the small seed corpora in fuzz/corpus/.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]    (default: 60, all)
#
# New inputs are kept in build-fuzz/corpus/<target>/, so later runs go on
# from there; a crash leaves its input in build-fuzz/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(velmar_fuzzer tessolve_fuzzer drovane_fuzzer ycfilter_input_fuzzer frei0r_fuzzer)
"$root/scripts/setup.sh"
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DYC_FUZZ=ON -DYC_BUILD_TESTS=OFF -DYC_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    cp -n "$root/fuzz/corpus/${target%_fuzzer}/"* "$corpus/" 2>/dev/null || true
    echo "fuzz: $target for ${seconds}s"
    status=0
    (cd "$build" && "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus") \
        > "$build/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/$target.log" || true
    if [ "$status" -ne 0 ]; then
        grep -E -A30 '==[0-9]+==ERROR|deadly signal' "$build/$target.log" | head -60 >&2
        echo "fuzz: $target failed (log: $build/$target.log)" >&2
        exit 1
    fi
done
