#!/usr/bin/env bash
# Frames per second of each filter at 1920x1080 through FFmpeg's frei0r
# filter (the frei0r module) and through ycfilter, on the same clip with the
# same settings, taking turns, several repetitions each: median, minimum and
# maximum. Both read and write raw RGBA in NUT, so decoding and encoding cost
# the same on both sides; the load average is printed before and after.
#
#   bench/frei0r_vs_ycfilter.sh [BUILD_DIR]     (default: build)
#   FRAMES=30 REPS=5 FILTERS="velmar tessolve" bench/frei0r_vs_ycfilter.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
frames=${FRAMES:-30}
reps=${REPS:-5}
filters=${FILTERS:-velmar tessolve}
ycfilter=$build/bin/ycfilter
export FREI0R_PATH=$build/frei0r-1
for f in "$ycfilter" "$FREI0R_PATH/velmar.so" "$FREI0R_PATH/tessolve.so"; do
    [ -e "$f" ] || { echo "frei0r_vs_ycfilter: $f is missing: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25,format=rgba,noise=alls=20:allf=t" \
    -frames:v "$frames" -c:v rawvideo -pix_fmt rgba "$work/clip.nut"

# Seconds a command takes.
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/errors" || { echo "frei0r_vs_ycfilter: failed: $*" >&2; cat "$work/errors" >&2; exit 1; }
    python3 -c "print($EPOCHREALTIME - $start)"
}

# "median min max" of frames per second over the given times.
summary() {
    python3 -c 'import statistics, sys
fps = [int(sys.argv[1]) / float(t) for t in sys.argv[2:]]
print("%7.2f  %7.2f  %7.2f" % (statistics.median(fps), min(fps), max(fps)))' "$frames" "$@"
}

echo "machine: $(nproc) threads, load average $(cut -d' ' -f1-3 /proc/loadavg) before"
echo "clip: 1920x1080 RGBA, $frames frames, default settings, $reps repetitions each"
printf '%-9s %-20s %7s  %7s  %7s\n' filter way "median" "min" "max"
for filter in $filters; do
    ffmpeg_times=() ycfilter_times=()
    for ((i = 0; i < reps; ++i)); do
        ffmpeg_times+=("$(seconds ffmpeg -nostdin -v error -y -i "$work/clip.nut" -vf "frei0r=filter_name=$filter" \
            -c:v rawvideo -pix_fmt rgba "$work/ffmpeg.nut")")
        ycfilter_times+=("$(seconds "$ycfilter" "$filter" --quiet --overwrite --codec rawvideo "$work/clip.nut" \
            "$work/ycfilter.nut")")
    done
    printf '%-9s %-20s %s fps\n' "$filter" "ffmpeg -vf frei0r" "$(summary "${ffmpeg_times[@]}")"
    printf '%-9s %-20s %s fps\n' "$filter" "ycfilter" "$(summary "${ycfilter_times[@]}")"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) after"
