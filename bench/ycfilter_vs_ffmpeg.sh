#!/usr/bin/env bash
# Times ycfilter's whole video path (read, decode, convert to the host's
# frames, filter, convert back, encode, write) against the plain `ffmpeg`
# command doing the same reading and encoding with the same codec, side by
# side in one run, and prints a table.
#
#   bash bench/ycfilter_vs_ffmpeg.sh [SCRATCH_DIR]
#       SCRATCH_DIR  where the input clips and outputs go
#                    (default: build/bench-video/ under the repository)
#   REPS=5           runs of every command (interleaved: A B A B ...)
#   DURATION=10      seconds of the 1920x1080 25 fps clip
#   YCFILTER=...     the tool to time (default: build/bin/ycfilter)
#   REPS=1 DURATION=2 bash bench/ycfilter_vs_ffmpeg.sh    is a quick smoke run
#
# Inputs, made once and reused (FFmpeg's own test sources):
#   1920x1080, 25 fps, DURATION s: testsrc2 + noise=alls=4:allf=t, H.264
#     (libx264 -crf 18 -preset fast, yuv420p) with AAC sound (sine), .mp4
#   160x120, 2000 frames, made the same way, for the small-frame case
#
# How to read the table:
#   - Times are wall-clock seconds of the whole command, start-up included;
#     each figure is the median of REPS runs. "ratio" is the median of
#     ycfilter divided by the median of the other command: below 1 means
#     ycfilter was faster. "per-run" is min..max of the ratio of each
#     repetition's pair (the two commands ran one right after the other), so
#     a wide range means the machine was noisy; trust a ratio only as far as
#     its range allows, and look at the load average printed before and after.
#   - The ycfilter-alone cases give frames per second from the median time
#     (frames / median seconds), and the range from the fastest and slowest
#     run.
#   - The small-frame case compares ycfilter's default thread count with
#     --threads 1 on 160x120 frames; the default should not be slower.
#   - Goals are reported as "met" or "missed"; a missed goal does not change
#     the exit status, a failing command does.
#   - The last block holds ycfilter's own --stats line of the first run of
#     each kind: busy milliseconds per frame of each stage's thread. The
#     stages overlap, so the slowest stage bounds the frame rate. (--stats
#     only prints times that are taken anyway, so that run is timed too.)
#
# The comparisons:
#   strength 0 into FFV1:  ycfilter velmar --quiet --overwrite --lossless --set strength=0 IN out.mkv
#                          ffmpeg -v error -y -i IN -c:v ffv1 -c:a copy out_ff.mkv
#   strength 0 into x264:  ycfilter velmar --quiet --overwrite --set strength=0 IN out.mp4
#                          ffmpeg -v error -y -i IN -c:v libx264 -crf 18 -c:a copy out_ff.mp4
#   decode to raw:         ycfilter velmar --quiet --set strength=0 IN - > /dev/null
#                          ffmpeg -v error -i IN -f rawvideo -pix_fmt yuv444p16le - > /dev/null
#   alone, at defaults:    ycfilter velmar|tessolve --quiet --overwrite --codec utvideo|--lossless IN out.mkv
#   small frames:          ycfilter velmar|tessolve --quiet --overwrite --codec utvideo SMALL out.mkv
#                          the same with --threads 1

# The command and time arrays are reached through namerefs (local -n), which
# the linter cannot follow.
# shellcheck disable=SC2034,SC2178
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=${1:-$root/build/bench-video}
reps=${REPS:-5}
duration=${DURATION:-10}
ycfilter=${YCFILTER:-$root/build/bin/ycfilter}
small_frames=2000

die() { echo "ycfilter_vs_ffmpeg: $*" >&2; exit 1; }
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "REPS must be a positive whole number (got '$reps')"
if ! [[ $duration =~ ^[0-9]+([.][0-9]+)?$ ]] || ! awk -v d="$duration" 'BEGIN { exit !(d > 0) }'; then
    die "DURATION must be a positive number of seconds (got '$duration')"
fi
[ -x "$ycfilter" ] || die "no $ycfilter; build first (cmake --build build -j8)"
command -v ffmpeg >/dev/null || die "needs ffmpeg"
command -v ffprobe >/dev/null || die "needs ffprobe"

mkdir -p "$scratch/out" "$scratch/logs" "$scratch/bin"
out=$scratch/out
logs=$scratch/logs

# Time a copy of the tool and its two plug-ins (it loads them from its own
# directory), so that a rebuild of the tree during the run cannot change or
# break what is measured half-way through.
built_ycfilter=$ycfilter
built_at=$(date -r "$built_ycfilter" '+%Y-%m-%d %H:%M:%S')
for file in "$built_ycfilter" "$(dirname "$built_ycfilter")"/{velmar,tessolve}.so; do
    [ -f "$file" ] || die "no $file; build first (cmake --build build -j8)"
    cp "$file" "$scratch/bin/"
done
ycfilter=$scratch/bin/$(basename "$built_ycfilter")
if ! "$ycfilter" velmar --list >/dev/null || ! "$ycfilter" tessolve --list >/dev/null; then
    die "the copy of $built_ycfilter does not run (was it being rebuilt? try again)"
fi
# Outputs are big (lossless 1080p); the inputs stay for the next run.
trap 'rm -f "$out"/*' EXIT

bench_start=$(date +%s.%N)

# ---------------------------------------------------------------- inputs --

# make_clip FILE SIZE FRAMES: testsrc2 with light temporal noise, H.264 + AAC.
make_clip() {
    local file=$1 size=$2 frames=$3
    [ -s "$file" ] && return 0
    echo "making $file ..." >&2
    local seconds
    seconds=$(awk -v n="$frames" 'BEGIN { print n / 25 }')
    ffmpeg -v error -y \
        -f lavfi -i "testsrc2=size=$size:rate=25,noise=alls=4:allf=t" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -frames:v "$frames" -c:v libx264 -crf 18 -preset fast -pix_fmt yuv420p \
        -c:a aac -f mp4 "$file.part"
    mv "$file.part" "$file"
}

video_frames() {
    ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$1"
}

big_frames=$(awk -v d="$duration" 'BEGIN { printf "%d", d * 25 + 0.5 }')
((big_frames > 0)) || die "DURATION is too short for one frame"
big=$scratch/testsrc2_1920x1080_25fps_${big_frames}f.mp4
small=$scratch/testsrc2_160x120_25fps_${small_frames}f.mp4
make_clip "$big" 1920x1080 "$big_frames"
make_clip "$small" 160x120 "$small_frames"
big_frames=$(video_frames "$big")
small_frames=$(video_frames "$small")

# ---------------------------------------------------------------- timing --

# run_timed LOG CMD...: runs CMD with standard output to /dev/null and
# standard error to LOG; sets $elapsed to its wall-clock seconds. A failing
# command ends the benchmark with its messages.
run_timed() {
    local log=$1 t0 t1
    shift
    t0=$(date +%s.%N)
    if ! "$@" >/dev/null 2>"$log"; then
        echo "ycfilter_vs_ffmpeg: this command failed:" >&2
        echo "  $*" >&2
        cat "$log" >&2
        exit 1
    fi
    t1=$(date +%s.%N)
    elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
}

# The first run of each ycfilter command gets --stats (after the filter name);
# its line is kept for the last block of the report.
declare -a stats_lines=()
run_ycfilter() {
    local name=$1 first=$2
    shift 2
    local -a cmd=("$@")
    if ((first)); then
        cmd=("${cmd[0]}" "${cmd[1]}" --stats "${cmd[@]:2}")
    fi
    local log
    log=$logs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_').log
    run_timed "$log" "${cmd[@]}"
    if ((first)); then
        local line
        line=$(grep -m1 '^ycfilter: .* frames in ' "$log" || true)
        stats_lines+=("$name" "  ${line:-(no --stats line)}")
    fi
}

# run_any NAME FIRST CMD...: ycfilter commands go through run_ycfilter.
run_any() {
    local name=$1 first=$2
    shift 2
    if [ "$1" = "$ycfilter" ]; then
        run_ycfilter "$name" "$first" "$@"
    else
        run_timed "$logs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_').log" "$@"
    fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { printf '%s\n' "$@" | sort -g | sed -n 1p; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n1; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict VALUE OP LIMIT: "met" or "missed" with the goal in brackets.
verdict() {
    if awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { exit !(op == "<=" ? v <= l + 1e-9 : v >= l - 1e-9) }'; then
        echo "met ($2 $3)"
    else
        echo "missed ($2 $3)"
    fi
}

progress() { echo "[$(date +%T)] $*" >&2; }

# pair NAME A_ARRAY B_ARRAY A_LABEL B_LABEL: runs A and B interleaved REPS
# times; sets pair_a, pair_b (medians), pair_ratio (ratio of medians) and
# pair_spread (min..max of the per-repetition ratios).
pair() {
    local name=$1 label_a=$4 label_b=$5
    local -n cmd_a=$2 cmd_b=$3
    local -a ta=() tb=() ratios=()
    local i
    for ((i = 1; i <= reps; i++)); do
        progress "$name: run $i of $reps"
        run_any "$name, $label_a" $((i == 1)) "${cmd_a[@]}"; ta+=("$elapsed")
        run_any "$name, $label_b" $((i == 1)) "${cmd_b[@]}"; tb+=("$elapsed")
        ratios+=("$(awk -v a="${ta[-1]}" -v b="${tb[-1]}" 'BEGIN { printf "%.4f", a / b }')")
    done
    pair_a=$(median "${ta[@]}")
    pair_b=$(median "${tb[@]}")
    pair_ratio=$(divide "$pair_a" "$pair_b")
    pair_spread=$(printf '%.2f..%.2f' "$(minimum "${ratios[@]}")" "$(maximum "${ratios[@]}")")
}

# ----------------------------------------------------------------- report --

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
rule() { printf '%s\n' "--------------------------------------------------------------------------------------------"; }

echo "ycfilter against plain ffmpeg, same codec, wall-clock seconds"
echo "date:          $(date '+%Y-%m-%d %H:%M:%S %Z')"
echo "CPU:           ${cpu:-unknown}"
echo "nproc:         $(nproc)"
echo "load before:   $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "FFmpeg:        $(ffmpeg -version | sed -n 1p)"
echo "ycfilter:      copy of $built_ycfilter built $built_at (tree at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "1080p input:   $big ($big_frames frames)"
echo "small input:   $small ($small_frames frames)"
echo "repetitions:   $reps of each command, interleaved"
echo

# --- ycfilter against ffmpeg
y=("$ycfilter")
ffv1_a=("${y[@]}" velmar --quiet --overwrite --lossless --set strength=0 "$big" "$out/out.mkv")
ffv1_b=(ffmpeg -v error -y -i "$big" -c:v ffv1 -c:a copy "$out/out_ff.mkv")
x264_a=("${y[@]}" velmar --quiet --overwrite --set strength=0 "$big" "$out/out.mp4")
x264_b=(ffmpeg -v error -y -i "$big" -c:v libx264 -crf 18 -c:a copy "$out/out_ff.mp4")
raw_a=("${y[@]}" velmar --quiet --set strength=0 "$big" -)
raw_b=(ffmpeg -v error -i "$big" -f rawvideo -pix_fmt yuv444p16le -)

echo "ycfilter vs ffmpeg, 1920x1080, $big_frames frames (median s of $reps runs)"
rule
printf '%-24s %10s %10s %7s %13s   %s\n' case ycfilter ffmpeg ratio per-run goal
rule
pair "strength 0 into FFV1" ffv1_a ffv1_b ycfilter ffmpeg
printf '%-24s %10s %10s %7s %13s   %s\n' "strength 0 into FFV1" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" \
    "$(verdict "$pair_ratio" '<=' 1.2)"
pair "strength 0 into x264" x264_a x264_b ycfilter ffmpeg
printf '%-24s %10s %10s %7s %13s   %s\n' "strength 0 into x264" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" \
    "$(verdict "$pair_ratio" '<=' 1.1)"
pair "decode to raw" raw_a raw_b ycfilter ffmpeg
printf '%-24s %10s %10s %7s %13s   %s\n' "decode to raw" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "(none)"
rule
echo "ratio = ycfilter median / ffmpeg median; per-run = min..max of the ratio in each repetition"
echo

# --- ycfilter alone at the filters' defaults, four kinds interleaved
alone_names=("velmar -> utvideo" "velmar -> FFV1" "tessolve -> utvideo" "tessolve -> FFV1")
alone_0=("${y[@]}" velmar --quiet --overwrite --codec utvideo "$big" "$out/velmar_ut.mkv")
alone_1=("${y[@]}" velmar --quiet --overwrite --lossless "$big" "$out/velmar_ffv1.mkv")
alone_2=("${y[@]}" tessolve --quiet --overwrite --codec utvideo "$big" "$out/tessolve_ut.mkv")
alone_3=("${y[@]}" tessolve --quiet --overwrite --lossless "$big" "$out/tessolve_ffv1.mkv")
declare -a alone_times_0=() alone_times_1=() alone_times_2=() alone_times_3=()
for ((i = 1; i <= reps; i++)); do
    for k in 0 1 2 3; do
        progress "${alone_names[k]}: run $i of $reps"
        declare -n cmd=alone_$k times=alone_times_$k
        run_any "${alone_names[k]}" $((i == 1)) "${cmd[@]}"
        times+=("$elapsed")
        unset -n cmd times
    done
done

echo "ycfilter alone at the filters' defaults, 1920x1080, $big_frames frames ($reps runs, interleaved)"
rule
printf '%-24s %10s %10s %15s   %s\n' case "median s" frames/s "range frames/s" goal
rule
for k in 0 1 2 3; do
    declare -n times=alone_times_$k
    med=$(median "${times[@]}")
    fps=$(awk -v n="$big_frames" -v t="$med" 'BEGIN { printf "%.1f", n / t }')
    lo=$(awk -v n="$big_frames" -v t="$(maximum "${times[@]}")" 'BEGIN { printf "%.1f", n / t }')
    hi=$(awk -v n="$big_frames" -v t="$(minimum "${times[@]}")" 'BEGIN { printf "%.1f", n / t }')
    printf '%-24s %10s %10s %15s   %s\n' "${alone_names[k]}" "$med" "$fps" "$lo..$hi" "$(verdict "$fps" '>=' 60)"
    unset -n times
done
rule
echo "frames/s = frames / median wall-clock seconds, start-up included"
echo

# --- small frames: default thread count against one thread
echo "small frames, 160x120, $small_frames frames, into utvideo (median s of $reps runs)"
rule
printf '%-24s %10s %10s %7s %13s   %s\n' case default "1 thread" ratio per-run goal
rule
for f in velmar tessolve; do
    small_a=("${y[@]}" "$f" --quiet --overwrite --codec utvideo "$small" "$out/small_$f.mkv")
    small_b=("${y[@]}" "$f" --quiet --overwrite --threads 1 --codec utvideo "$small" "$out/small_${f}_1.mkv")
    pair "$f, 160x120" small_a small_b "default threads" "--threads 1"
    printf '%-24s %10s %10s %7s %13s   %s\n' "$f" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" \
        "$(verdict "$pair_ratio" '<=' 1.00)"
done
rule
echo "ratio = default median / --threads 1 median; the default must not be slower (ratio <= 1.00)"
echo

echo "ycfilter --stats of the first run of each kind (busy ms per frame of each stage; stages overlap)"
rule
printf '%s\n' "${stats_lines[@]}"
rule
echo

bench_end=$(date +%s.%N)
echo "load after:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "benchmark took $(awk -v a="$bench_start" -v b="$bench_end" 'BEGIN { printf "%.0f", b - a }') s (including making the inputs if they were missing)"
