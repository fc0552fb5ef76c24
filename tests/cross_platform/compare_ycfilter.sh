#!/bin/sh
# Runs ycfilter natively and ycfilter.exe under Wine over the same raw frames
# with each filter and fails unless the outputs are byte for byte the same.
#   compare_ycfilter.sh NATIVE_YCFILTER WINDOWS_RUNNER...
set -eu
native=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Three 45x38 frames of arbitrary samples, extremes included.
head -c $((45 * 38 * 6 * 3)) /dev/urandom > "$dir/in.yc"
for settings in "velmar --set iterations=2" "velmar --set modified=1 --set radius=5" \
                "tessolve --set n-shift=16" "tessolve --set fht=0 --set n-shift=64"; do
    # shellcheck disable=SC2086
    "$native" $settings --overwrite --threads 3 --size 45x38 "$dir/in.yc" "$dir/native.yc"
    # shellcheck disable=SC2086
    "$@" $settings --overwrite --threads 5 --pitch 50 --size 45x38 "Z:$dir/in.yc" "Z:$dir/windows.yc"
    if ! cmp -s "$dir/native.yc" "$dir/windows.yc"; then
        echo "ycfilter $settings: native and 32-bit Windows outputs differ" >&2
        exit 1
    fi
    echo "identical: ycfilter $settings"
done
