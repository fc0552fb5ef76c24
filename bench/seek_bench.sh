#!/usr/bin/env bash
# Time to reach frame A, by seeking against decoding from the start, on a
# long small clip made by FFmpeg: 10 minutes of 160x90 H.264 with B-frames at
# 25 frames per second, a keyframe every GOP frames, and AAC sound. Three
# ways: --frames A:A+1 on the clip as an MP4 (whose index of every frame lets
# --frames jump), --start at A's time on the clip as Matroska (which
# --frames decodes from the start, but --start seeks), and --frames A:A+1 on
# the Matroska clip through a pipe, which cannot seek. Seeking should cost
# about the same anywhere in the clip, bounded by the pictures of one or two
# GOPs; decoding from the start grows with A.
#
#   bash bench/seek_bench.sh [BUILD_DIR]        (default: build)
#   MINUTES=10 GOP=250 bash bench/seek_bench.sh
#
# Each time is the wall-clock time of the whole ycfilter run (opening,
# probing, reaching frame A, filtering and writing it), the best of REPS runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
ycfilter=$build/bin/ycfilter
minutes=${MINUTES:-10}
gop=${GOP:-250}
reps=${REPS:-3}
[ -x "$ycfilter" ] || { echo "seek_bench: build first (cmake --build build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=$((minutes * 60))
frames=$((seconds * 25))
clip=$work/long.mkv
echo "making a ${minutes}-minute 160x90 clip (GOP $gop)..." >&2
ffmpeg -v error -y -f lavfi -i "testsrc2=size=160x90:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -c:v libx264 -preset ultrafast -bf 2 -g "$gop" -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 64k "$clip"
indexed=$work/long.mp4
ffmpeg -v error -y -i "$clip" -c copy "$indexed"

# The best of $reps runs of "$@", in seconds.
best() {
  local best_ns=""
  for _ in $(seq "$reps"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    if [ -z "$best_ns" ] || [ $((end - start)) -lt "$best_ns" ]; then best_ns=$((end - start)); fi
  done
  printf '%d.%03d' $((best_ns / 1000000000)) $((best_ns / 1000000 % 1000))
}
from_index() { "$ycfilter" velmar --quiet --loglevel quiet --frames "$1:$(($1 + 1))" "$indexed" --format nut -; }
by_time() {
  "$ycfilter" velmar --quiet --loglevel quiet --start "$(($1 / 25)).$(printf '%02d' $((($1 % 25) * 4)))" \
    --duration 0.04 "$clip" --format nut -
}
from_pipe() { "$ycfilter" velmar --quiet --loglevel quiet --frames "$1:$(($1 + 1))" - --format nut - <"$clip"; }

printf '%-10s %-28s %18s %18s %18s\n' frame "where" "--frames, MP4 (s)" "--start, MKV (s)" "from start (s)"
for a in 0 $((gop + 1)) $((frames / 4)) $((frames / 2 - 1)) $((frames / 2)) $((frames - 10)); do
  case $a in
    0) where="the first" ;;
    $((gop + 1))) where="just after a keyframe" ;;
    $((frames / 2 - 1))) where="just before a keyframe" ;;
    *) where="" ;;
  esac
  [ $((a % gop)) = 0 ] && [ "$a" != 0 ] && where="a keyframe"
  printf '%-10s %-28s %18s %18s %18s\n' "$a" "$where" "$(best from_index "$a")" "$(best by_time "$a")" \
    "$(best from_pipe "$a")"
done
echo "clip: $frames frames, keyframe every $gop; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
