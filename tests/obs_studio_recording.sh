#!/usr/bin/env bash
# OBS Studio itself records a scene whose media source carries our filter,
# and the recording must hold exactly the pictures OBS records from the same
# clip filtered beforehand by ycfilter with the same settings and played
# without the filter: both go through OBS's own rendering and lossless
# recording (UT Video), so any difference is the filter's.
#
# OBS runs under Xvfb with Mesa's software OpenGL, with a home of its own
# (profile, scene collection, and the module as a user plug-in), in a network
# namespace with nothing but loopback, so that the start-up fetch of the
# streaming-service list fails here instead of leaving the machine.
#
# Usage: obs_studio_recording.sh MODULE YCFILTER SCRATCH
# Exits 77 (skipped) only when obs, xvfb-run or unshare is not installed.
set -euo pipefail

module=$1
ycfilter=$2
scratch=$3
seconds=${OBS_RECORD_SECONDS:-8}

for program in obs xvfb-run unshare ffmpeg; do
    if ! command -v "$program" >/dev/null; then
        echo "skipped: $program is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
if ! unshare -rn true 2>/dev/null; then
    echo "this kernel lets no unprivileged user make a network namespace (unshare -rn):" \
         "OBS would reach the internet at start, so it is not run" >&2
    exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# A clip whose every picture differs (moving pattern, fresh noise), tagged
# limited-range BT.709, stored losslessly.
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=30,noise=alls=20:allf=t" -t 4 \
    -pix_fmt yuv420p -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:v ffv1 clip.mkv
settings='"n-shift":4,"strength":400,"threshold":1500,"fht":false,"dct":true'
"$ycfilter" tessolve --quiet --set n-shift=4 --set strength=400 --set threshold=1500 --set dct=1 --lossless \
    clip.mkv filtered.mkv

# record NAME CLIP FILTERS_JSON: OBS Studio records CLIP for $seconds seconds
# into NAME/; prints the recording's path.
record() {
    local name=$1 clip=$2 filters=$3
    local home=$scratch/$name/home
    local config=$home/.config/obs-studio
    mkdir -p "$config/basic/profiles/yc" "$config/basic/scenes" "$config/plugins/ycfilter-obs/bin/64bit" \
             "$config/plugins/ycfilter-obs/data" "$scratch/$name/recording"
    cp "$module" "$config/plugins/ycfilter-obs/bin/64bit/"
    cat >"$config/global.ini" <<INI
[General]
FirstRun=false
EnableAutoUpdates=false
[Basic]
Profile=yc
ProfileDir=yc
SceneCollection=yc
SceneCollectionFile=yc
INI
    cat >"$config/basic/profiles/yc/basic.ini" <<INI
[General]
Name=yc
[Video]
BaseCX=320
BaseCY=240
OutputCX=320
OutputCY=240
FPSType=1
FPSInt=30
ColorFormat=I444
ColorSpace=709
ColorRange=Full
[Output]
Mode=Simple
[SimpleOutput]
FilePath=$scratch/$name/recording
RecQuality=Lossless
INI
    cat >"$config/basic/scenes/yc.json" <<JSON
{"name": "yc", "current_scene": "Scene", "current_program_scene": "Scene", "scene_order": [{"name": "Scene"}],
 "sources": [
  {"id": "scene", "versioned_id": "scene", "name": "Scene",
   "settings": {"id_counter": 1, "items": [{"name": "clip", "id": 1, "visible": true, "pos": {"x": 0, "y": 0},
                "scale": {"x": 1, "y": 1}, "rot": 0, "align": 5, "bounds_type": 0}]}},
  {"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": "clip",
   "settings": {"local_file": "$clip", "is_local_file": true, "looping": true, "hw_decode": false},
   "filters": [$filters]}
 ]}
JSON
    # OBS 29 has no command to stop a recording, and ignores SIGINT; SIGTERM
    # ends it at once, which leaves the AVI without its index and its last
    # picture cut short (readers skip both). The outer timeout bounds a run
    # that hangs anyway.
    HOME=$home LIBGL_ALWAYS_SOFTWARE=1 timeout -k 10 $((seconds + 60)) unshare -rn \
        xvfb-run -a -s "-screen 0 1280x800x24" sh -c \
        'obs --collection yc --profile yc --scene Scene --startrecording --disable-updater --multi \
             --disable-shutdown-check & pid=$!; sleep '"$seconds"'; kill -TERM $pid; wait $pid' \
        >"$scratch/$name/obs.log" 2>&1 || true
    local file
    file=$(find "$scratch/$name/recording" -type f | head -n 1)
    if [ -z "$file" ]; then
        echo "OBS wrote no recording for $name; its log:" >&2
        tail -n 40 "$scratch/$name/obs.log" >&2
        exit 1
    fi
    echo "$file"
}

# Per-picture checksums of a recording's video, in one pixel format. The
# decoder's complaint about the picture cut short at the end is dropped.
checksums() {
    ffmpeg -v fatal -nostdin -i "$1" -map 0:v -pix_fmt yuv444p -f framemd5 - | grep -v '^#' |
        awk -F', *' '{print $NF}'
}

filter_json='{"id": "ycfilter_tessolve", "versioned_id": "ycfilter_tessolve", "name": "denoise", "enabled": true, "settings": {'"$settings"'}}'
with_filter=$(record live "$scratch/clip.mkv" "$filter_json")
beforehand=$(record beforehand "$scratch/filtered.mkv" "")
if ! grep -q "filter: 'denoise' (ycfilter_tessolve)" "$scratch/live/obs.log"; then
    echo "OBS did not load the scene with the filter; its log:" >&2
    tail -n 40 "$scratch/live/obs.log" >&2
    exit 1
fi

checksums "$with_filter" >live.md5
checksums "$beforehand" | sort -u >beforehand.md5
pictures=$(wc -l <live.md5)
distinct=$(sort -u live.md5 | wc -l)
unmatched=$(sort -u live.md5 | comm -23 - beforehand.md5 | wc -l)
echo "recorded $pictures pictures with the filter ($distinct distinct); $unmatched of them not in the recording of ycfilter's result"
# The clip has 120 pictures and OBS records 30 a second while it plays.
if [ "$distinct" -lt 30 ]; then
    echo "too few distinct pictures recorded to compare" >&2
    exit 1
fi
if [ "$unmatched" -ne 0 ]; then
    echo "pictures recorded with the filter differ from every picture of ycfilter's result" >&2
    exit 1
fi
