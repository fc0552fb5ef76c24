#!/usr/bin/env bash
# Time per 1920x1080 frame of drovane (through ycfilter and the plug-in
# library) against FFmpeg's dctdnoiz at full overlap, side by side in one
# run: each round times both tools once, (time of N frames - time of 1) /
# (N - 1), and prints their ratio; the summary gives the median and the
# range of the ratios over the rounds.
#
#   bench/drovane_time.sh [ROUNDS] [--set KEY=VALUE ...]
#
# BUILD (default build/) holds ycfilter and drovane.so; the clip is a 4:4:4
# raw (Y4M) clip of the bundled photograph scaled to 1920x1080.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
rounds=${1:-5}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip=$work/clip.y4m
ffmpeg -v error -y -loop 1 -i "$root/samples/coffee_noisy.png" -vf "scale=1920:1080,format=yuv444p" \
       -frames:v 12 "$clip"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

drovane() { seconds "$build/bin/ycfilter" "$build/bin/drovane.so" --quiet "$@" --frames "0:$frames" "$clip" -; }
dctdnoiz() { seconds ffmpeg -v error -i "$clip" -frames:v "$frames" -vf dctdnoiz=sigma=9:overlap=7 -f null -; }

ratios=()
for ((round = 1; round <= rounds; ++round)); do
    frames=1; a1=$(drovane "$@"); frames=12; a12=$(drovane "$@")
    frames=1; d1=$(dctdnoiz); frames=4; d4=$(dctdnoiz)
    a=$(echo "($a12 - $a1) / 11" | bc -l)
    d=$(echo "($d4 - $d1) / 3" | bc -l)
    r=$(echo "$a / $d" | bc -l)
    ratios+=("$r")
    printf 'round %d: drovane %.3f s/frame, dctdnoiz %.3f s/frame, ratio %.3f\n' "$round" "$a" "$d" "$r"
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{r[NR] = $1} END {printf "ratio: median %.3f, range %.3f .. %.3f over %d rounds\n", r[int((NR + 1) / 2)], r[1], r[NR], NR}'
echo "load: $(uptime)"
