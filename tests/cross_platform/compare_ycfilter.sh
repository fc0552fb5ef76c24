#!/bin/sh
# Runs ycfilter natively and ycfilter.exe under Wine over the same raw frames
# with each filter and fails unless the outputs are byte for byte the same.
#   compare_ycfilter.sh NATIVE_YCFILTER WINDOWS_RUNNER...
# The frames come from a fixed seed (YC_COMPARE_SEED, default 1); when the
# run fails, the frames and both outputs are kept and their directory named.
set -eu
native=$1
shift
seed=${YC_COMPARE_SEED:-1}
dir=$(mktemp -d)
failed=1
trap 'if [ "$failed" = 0 ]; then rm -rf "$dir"; else echo "seed $seed; inputs and outputs kept in $dir" >&2; fi' EXIT
# Three 45x38 frames of arbitrary 16-bit samples, little-endian, from a
# Park-Miller generator; every 97th sample is 32767 or -32768.
LC_ALL=C awk -v seed="$seed" -v samples=$((45 * 38 * 3 * 3)) 'BEGIN {
    s = seed % 2147483646 + 1
    for (k = 0; k < samples; k++) {
        if (k % 97 == 0) {
            if (k % 194 == 0) printf "%c%c", 255, 127; else printf "%c%c", 0, 128
            continue
        }
        for (b = 0; b < 2; b++) { s = (s * 16807) % 2147483647; printf "%c", int(s / 8388608) }
    }
}' > "$dir/in.yc"
for settings in "velmar --set iterations=2" "velmar --set modified=1 --set radius=5" \
                "tessolve --set n-shift=16" "tessolve --set fht=0 --set n-shift=64" \
                "drovane --set sigma=250" "drovane --set wiener=0 --set n-shift=64 --set sigma=40"; do
    name=$(printf '%s' "$settings" | tr -c 'a-z0-9=-' '_')
    # shellcheck disable=SC2086
    "$native" $settings --overwrite --threads 3 --size 45x38 "$dir/in.yc" "$dir/native.$name.yc"
    # shellcheck disable=SC2086
    "$@" $settings --overwrite --threads 5 --pitch 50 --size 45x38 "Z:$dir/in.yc" "Z:$dir/windows.$name.yc"
    if ! cmp -s "$dir/native.$name.yc" "$dir/windows.$name.yc"; then
        echo "ycfilter $settings: native and 32-bit Windows outputs differ" >&2
        exit 1
    fi
    echo "identical: ycfilter $settings"
done
# An input cut short inside its fourth frame: both keep the three complete
# frames with --keep-partial.
{ cat "$dir/in.yc"; printf 'cut short'; } > "$dir/short.yc"
"$native" tessolve --keep-partial --overwrite --size 45x38 "$dir/short.yc" "$dir/native.short.yc" 2>/dev/null
"$@" tessolve --keep-partial --overwrite --size 45x38 "Z:$dir/short.yc" "Z:$dir/windows.short.yc" 2>/dev/null
if [ ! -s "$dir/native.short.yc" ] || ! cmp -s "$dir/native.short.yc" "$dir/windows.short.yc"; then
    echo "ycfilter --keep-partial: native and 32-bit Windows outputs differ" >&2
    exit 1
fi
echo "identical: ycfilter tessolve --keep-partial over a short input"
failed=0
