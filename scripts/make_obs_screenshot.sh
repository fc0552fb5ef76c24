#!/usr/bin/env bash
# Makes the README's picture of the OBS filter: OBS Studio under Xvfb with
# the bundled noisy photograph as a looping Media Source and tessolve at its
# `moderate` preset, the source selected and its filter dialog opened with
# xdotool, the screen captured with FFmpeg's x11grab into
# docs/obs_filter_dialog.png. Runs without network (see
# tests/support/obs_home.sh). Needs a build with the OBS module
# (build/, or $BUILD_DIR), obs-studio, xvfb, xdotool and ffmpeg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$root/tests/support/obs_home.sh"
if ! why=$(obs_available) || ! command -v xdotool >/dev/null; then
    echo "make_obs_screenshot.sh: ${why:-xdotool is not installed} (scripts/setup.sh installs it)" >&2
    exit 1
fi

ffmpeg -v error -nostdin -y -loop 1 -i "$root/samples/coffee_noisy.png" -t 2 -r 30 -pix_fmt yuv420p \
    -color_range tv -colorspace bt709 -c:v ffv1 "$work/coffee.mkv"
filter='{"id": "ycfilter_tessolve", "versioned_id": "ycfilter_tessolve", "name": "Quadrix", "enabled": true,
         "settings": {"preset": "moderate", "n-shift": 16, "threshold": 1500, "strength": 400, "mode": 1,
                      "fht": false, "dct": true}}'
obs_home "$work/home" "$build/obs-plugins/ycfilter-obs.so" "$work/coffee.mkv" 600 400 "$filter" "$work/recording"
# The main window's layout at 1280x800: the source "clip" in the Sources dock,
# the Filters button above it; the window itself fills 1080x730.
run_obs "$work/home" "$work/obs.log" 8 "" \
    "xdotool mousemove 262 531 click 1; sleep 1; xdotool mousemove 373 450 click 1; sleep 5;
     ffmpeg -v error -nostdin -y -f x11grab -video_size 1080x730 -i \$DISPLAY -frames:v 1 $work/shot.png"
if [ ! -s "$work/shot.png" ]; then
    echo "make_obs_screenshot.sh: no picture was captured; OBS's log:" >&2
    tail -n 30 "$work/obs.log" >&2
    exit 1
fi
cp "$work/shot.png" "$root/docs/obs_filter_dialog.png"
echo "docs/obs_filter_dialog.png"
