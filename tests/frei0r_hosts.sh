#!/usr/bin/env bash
# A frei0r module in a real host against ycfilter on the same RGBA frames.
#
#   frei0r_hosts.sh HOST FILTER MODULE_DIR YCFILTER [EDITORS_DIR]
#
# HOST is ffmpeg, melt or gstreamer, or kdenlive or shotcut: melt rendering
# the project file that editor saves, written from the editor's description
# of the filter in EDITORS_DIR (tests/editor_project.py). FILTER velmar,
# tessolve or drovane. A small noisy
# clip with varying alpha goes through the host's frei0r filter and through
# ycfilter with the same settings, none of them the default; the two outputs
# must be identical byte for byte (both convert with the same code, and the
# host hands the module RGBA as it is, so there is nothing to round
# differently). Every setting is first checked to matter on its own, so a
# parameter that does not reach the module fails the comparison.
#
# Exits 77 (skipped) only when the host is not installed.
set -euo pipefail

host=$1 filter=$2 module_dir=$3 ycfilter=$4 editors_dir=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
# A width of a multiple of 16: FFmpeg 5.1 hands its frames to frei0r with
# their rows padded to 64 bytes, which frei0r cannot describe.
width=112 height=72 frames=4

skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

command -v ffmpeg >/dev/null || skip "ffmpeg is not installed (it makes the test clip): run scripts/setup.sh"
case $host in
    ffmpeg)
        filters=$(ffmpeg -hide_banner -filters 2>/dev/null)
        grep -qw frei0r <<<"$filters" || skip "this ffmpeg has no frei0r filter"
        ;;
    melt | kdenlive | shotcut) command -v melt >/dev/null || skip "melt (MLT) is not installed: run scripts/setup.sh" ;;
    gstreamer) command -v gst-launch-1.0 >/dev/null || skip "gst-launch-1.0 is not installed: run scripts/setup.sh" ;;
    *) fail "unknown host $host" ;;
esac

# Settings that differ from the defaults. tessolve's transform pair is one
# choice: dct=1 turns fht off.
case $filter in
    velmar) settings=(strength=80 threshold=60 iterations=2 radius=2 blur=60 use-exp=0 modified=1) ;;
    tessolve) settings=(n-shift=6 threshold=300 strength=80 mode=0 dct=1) ;;
    drovane) settings=(sigma=180 n-shift=5 threshold=35 wiener=0) ;;
    *) fail "unknown filter $filter" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export FREI0R_PATH=$module_dir

# The clip: gradients and noise, alpha varying across the frame; raw RGBA for
# the hosts, lossless FFV1 (bgra) for ycfilter.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=${width}x${height}:rate=25,format=rgba,noise=alls=40:allf=t,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(3*X+5*Y,256)'" \
    -frames:v $frames -f rawvideo -pix_fmt rgba in.rgba
ffmpeg -nostdin -hide_banner -loglevel error -f rawvideo -pix_fmt rgba -s ${width}x${height} -r 25 -i in.rgba \
    -c:v ffv1 clip.mkv

# Each control's kind, default and range, in the order of the control rows
# (the modules' parameter order), from ycfilter's own list of the controls.
declare -A kind default_of minimum maximum
order=()
while read -r index label alias default range rest; do
    [[ $index == track:* || $index == check:* ]] || continue
    order+=("$alias")
    kind[$alias]=${index%%:*}
    default_of[$alias]=$default
    minimum[$alias]=${range%..*}
    maximum[$alias]=${range#*..}
done < <("$ycfilter" "$filter" --list)

# ycfilter's result as raw RGBA, for settings given as alias=value.
reference() {
    local out=$1 sets=()
    shift
    for setting in "$@"; do sets+=(--set "$setting"); done
    "$ycfilter" "$filter" --quiet --lossless "${sets[@]}" clip.mkv "$out.mkv"
    ffmpeg -nostdin -hide_banner -loglevel error -i "$out.mkv" -f rawvideo -pix_fmt rgba "$out"
}

reference expected.rgba "${settings[@]}"
cmp -s expected.rgba in.rgba && fail "the settings leave the clip unchanged"
for i in "${!settings[@]}"; do
    partial=("${settings[@]}")
    unset "partial[$i]"
    reference "without_$i.rgba" "${partial[@]}"
    cmp -s "without_$i.rgba" expected.rgba && fail "${settings[$i]} makes no difference: the test could not see it arrive"
done

# The double a host gives for value v: (v - min) / (max - min).
double_of() {
    local alias=$1 value=$2
    python3 -c "print(repr(($value - ${minimum[$alias]}) / (${maximum[$alias]} - ${minimum[$alias]})))"
}
is_check() { [ "${kind[$1]}" = check ]; }

case $host in
    ffmpeg)
        # Every parameter in order, separated by '|' (an empty field would be
        # 0, not the default); bools as y/n.
        declare -A given
        for setting in "${settings[@]}"; do given[${setting%%=*}]=${setting#*=}; done
        params=()
        for alias in "${order[@]}"; do
            value=${given[$alias]:-${default_of[$alias]}}
            if is_check "$alias"; then
                params+=("$([ "$value" = 1 ] && echo y || echo n)")
            else
                params+=("$(double_of "$alias" "$value")")
            fi
        done
        joined=$(IFS='|'; echo "${params[*]}")
        command=(ffmpeg -nostdin -hide_banner -loglevel error -f rawvideo -pix_fmt rgba -s ${width}x${height} -r 25
                 -i in.rgba -vf "frei0r=filter_name=$filter:filter_params=$joined" -f rawvideo -pix_fmt rgba out.rgba)
        ;;
    melt)
        # MLT's frei0r filters take the parameters by name; the profile keeps
        # the clip's size so that nothing is scaled.
        listed=$(melt -query filters 2>/dev/null)
        grep -q "frei0r\.$filter\$" <<<"$listed" || fail "melt does not list frei0r.$filter"
        cat > profile <<EOF
description=clip
frame_rate_num=25
frame_rate_den=1
width=$width
height=$height
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=$width
display_aspect_den=$height
colorspace=601
EOF
        props=()
        for setting in "${settings[@]}"; do
            alias=${setting%%=*} value=${setting#*=}
            if is_check "$alias"; then props+=("$alias=$value"); else props+=("$alias=$(double_of "$alias" "$value")"); fi
        done
        command=(melt -quiet -profile profile clip.mkv -filter "frei0r.$filter" "${props[@]}"
                 -consumer avformat:out.rgba f=rawvideo pix_fmt=rgba)
        ;;
    kdenlive | shotcut)
        # The project the editor saves: the clip on its timeline through the
        # effect, the settings stored as the editor's description says.
        [ -d "$editors_dir" ] || fail "no editor descriptions in '$editors_dir'"
        # melt knows a Kdenlive project by its extension; Shotcut saves .mlt.
        extension=$([ "$host" = kdenlive ] && echo kdenlive || echo mlt)
        python3 "$here/editor_project.py" "$host" "$editors_dir" "$filter" "$work/clip.mkv" $frames $width $height \
            "${settings[@]}" > "project.$extension"
        command=(melt -quiet "project.$extension" -consumer avformat:out.rgba f=rawvideo pix_fmt=rgba)
        ;;
    gstreamer)
        # A registry of the test's own, so that no cache outlives the module.
        export GST_REGISTRY=$work/registry.bin
        gst-inspect-1.0 rawvideoparse >/dev/null 2>&1 ||
            skip "GStreamer's rawvideoparse is missing (gstreamer1.0-plugins-bad): run scripts/setup.sh"
        gst-inspect-1.0 frei0r >/dev/null 2>&1 ||
            skip "GStreamer's frei0r plug-in is missing (gstreamer1.0-plugins-bad): run scripts/setup.sh"
        gst-inspect-1.0 "frei0r-filter-$filter" >/dev/null 2>&1 || fail "GStreamer has no element frei0r-filter-$filter"
        props=()
        for setting in "${settings[@]}"; do
            alias=${setting%%=*} value=${setting#*=}
            if is_check "$alias"; then
                props+=("$alias=$([ "$value" = 1 ] && echo true || echo false)")
            else
                props+=("$alias=$(double_of "$alias" "$value")")
            fi
        done
        command=(gst-launch-1.0 -q filesrc location=in.rgba
                 ! rawvideoparse width=$width height=$height format=rgba framerate=25/1
                 ! "frei0r-filter-$filter" "${props[@]}" ! filesink location=out.rgba)
        ;;
esac

echo "${command[*]}"
"${command[@]}" >host.log 2>&1 || { cat host.log >&2; fail "$host failed"; }
[ -s out.rgba ] || { cat host.log >&2; fail "$host wrote nothing"; }
[ "$(stat -c %s out.rgba)" = "$(stat -c %s in.rgba)" ] ||
    fail "$host wrote $(stat -c %s out.rgba) bytes for $(stat -c %s in.rgba)"
if ! cmp -s out.rgba expected.rgba; then
    python3 - out.rgba expected.rgba $width $height <<'EOF' >&2
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
w, h = int(sys.argv[3]), int(sys.argv[4])
diff = [i for i in range(len(a)) if a[i] != b[i]]
i = diff[0]
print(f"{len(diff)} of {len(a)} bytes differ, by up to {max(abs(a[j] - b[j]) for j in diff)}; the first in frame "
      f"{i // (4 * w * h)} at pixel {i // 4 % w},{i // 4 // w % h}, component {i % 4}")
EOF
    fail "$host's output differs from ycfilter's"
fi
echo "$host $filter: identical to ycfilter (${settings[*]})"
