#!/usr/bin/env bash
# Times our filters against the tools people use instead, on the same
# 1920x1080 clip (the bundled noisy photograph scaled up, with FFmpeg's
# temporal noise on top), with the same number of threads, and prints a
# table of per-frame times and ratios.
#
#   bash bench/compare_peers.sh [THREADS]     (default: all cores)
#
# What is compared, and the commands (run them yourself to check a figure):
#   tessolve n_shift 64 (DCT)  vs  ffmpeg -vf dctdnoiz=n=3:overlap=7 -filter_threads N
#   tessolve n_shift 4  (DCT)  vs  ffmpeg -vf dctdnoiz=n=3:overlap=4 -filter_threads N
#     (dctdnoiz with n=3 uses 8x8 blocks; overlap 7 visits all 64 offsets,
#      overlap 4 the four offsets of a half-block grid, like n_shift 4)
#   velmar, one iteration at the defaults (radius 3: 12 taps per sample, 16-bit)
#      vs  OpenCV cv2.ximgproc.anisotropicDiffusion, one iteration
#      (4 neighbours, 8-bit 3-channel), cv2.setNumThreads(N); and the cost
#      of each further iteration of both ((10 iterations - 1 iteration) / 9)
# Our times are the frame callback's alone on frames held in memory
# (bench_time_frames), as OpenCV's are; FFmpeg's come from -benchmark reading
# raw planar RGB (its native format) into the null muxer, which adds only
# reading the input to its filter's time.
#
# Needs: ffmpeg, python3-opencv (Debian), and the native build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
threads=${1:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=${BUILD_DIR:-$root/build}/bin
[ -x "$bin/bench_time_frames" ] || { echo "compare_peers: build first (bash scripts/build.sh)" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c 'import cv2, numpy; cv2.ximgproc.anisotropicDiffusion' 2>/dev/null ||
    { echo "compare_peers: needs Debian's python3-opencv (apt-get install python3-opencv)" >&2; exit 1; }

frames=${FRAMES:-8}
slow_frames=${SLOW_FRAMES:-2}
ffmpeg -v error -loop 1 -i "$root/samples/coffee_noisy.png" \
    -vf "scale=1920:1080:flags=bicubic,noise=alls=10:allf=t,format=gbrp" -frames:v "$frames" \
    -f rawvideo "$work/clip.gbrp"
# The same frames as the host's working image (Y 0..4096, Cb/Cr -2048..2048, BT.709).
"$python" - "$work/clip.gbrp" "$work/clip.yc" "$work/clip8.npy" <<'PY'
import sys, numpy as np
w, h = 1920, 1080
planes = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(-1, 3, h, w).astype(np.float64)
g, b, r = planes[:, 0], planes[:, 1], planes[:, 2]
y = 0.2126 * r + 0.7152 * g + 0.0722 * b
cb = (b - y) / 1.8556
cr = (r - y) / 1.5748
s = 4096 / 255
yc = np.stack([y * s, cb * s, cr * s], axis=-1).round().astype('<i2')
yc.tofile(sys.argv[2])
np.save(sys.argv[3], np.stack([b, g, r], axis=-1).astype(np.uint8))  # BGR for OpenCV
PY

# Seconds per frame of a command that filters `count` frames.
ours() {  # input, plugin, controls as track:N=V / check:N=V...
    local input=$1 plugin=$2
    shift 2
    "$bin/bench_time_frames" "$bin/$plugin.so" 1920x1080 "$input" "$threads" "$@"
}
peer_ffmpeg() {  # count, filter
    local rtime
    rtime=$(ffmpeg -nostdin -benchmark -f rawvideo -pix_fmt gbrp -s 1920x1080 -i "$work/clip.gbrp" \
        -frames:v "$1" -filter_threads "$threads" -vf "$2" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    echo "$rtime / $1" | bc -l
}
peer_opencv() {  # iterations
    "$python" - "$work/clip8.npy" "$threads" "$1" <<'PY'
import sys, time, numpy as np, cv2
frames = np.load(sys.argv[1])
cv2.setNumThreads(int(sys.argv[2]))
iterations = int(sys.argv[3])
cv2.ximgproc.anisotropicDiffusion(frames[0], 0.1, 20.0, iterations)  # warm up
start = time.perf_counter()
for f in frames:
    cv2.ximgproc.anisotropicDiffusion(f, 0.1, 20.0, iterations)
print((time.perf_counter() - start) / len(frames))
PY
}
# The cost of one more iteration: (10 iterations - 1 iteration) / 9, so that
# the fixed cost of a call (conversions, allocation) does not hide it.
per_iteration() {  # one-iteration seconds, ten-iteration seconds
    echo "($2 - $1) / 9" | bc -l
}

head -c $((1920 * 1080 * 6 * slow_frames)) "$work/clip.yc" > "$work/slow.yc"
row() {  # label, peer seconds, ours seconds
    printf '%-44s %10.1f ms %10.1f ms %8.1fx\n' "$1" "$(echo "$2 * 1000" | bc -l)" "$(echo "$3 * 1000" | bc -l)" \
        "$(echo "$2 / $3" | bc -l)"
}
echo "1920x1080, $threads threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-44s %13s %13s %9s\n' "workload (peer vs ours)" "peer/frame" "ours/frame" "speed-up"
row "dctdnoiz overlap=7 vs tessolve n_shift 64 DCT" \
    "$(peer_ffmpeg "$slow_frames" dctdnoiz=n=3:overlap=7)" \
    "$(ours "$work/slow.yc" tessolve track:0=64 check:0=0)"
row "dctdnoiz overlap=4 vs tessolve n_shift 4 DCT" \
    "$(peer_ffmpeg "$frames" dctdnoiz=n=3:overlap=4)" "$(ours "$work/clip.yc" tessolve check:0=0)"
row "dctdnoiz overlap=4 vs tessolve n_shift 4 WHT" \
    "$(peer_ffmpeg "$frames" dctdnoiz=n=3:overlap=4)" "$(ours "$work/clip.yc" tessolve)"
row "OpenCV anisotropicDiffusion vs velmar (1 it)" "$(peer_opencv 1)" "$(ours "$work/clip.yc" velmar)"
row "the same, per extra iteration" \
    "$(per_iteration "$(peer_opencv 1)" "$(peer_opencv 10)")" \
    "$(per_iteration "$(ours "$work/clip.yc" velmar)" "$(ours "$work/clip.yc" velmar track:2=10)")"
