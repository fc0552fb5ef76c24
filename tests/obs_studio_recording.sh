#!/usr/bin/env bash
# OBS Studio itself records a scene whose media source carries our filter,
# and the recording must hold exactly the pictures OBS records from the same
# clip filtered beforehand by ycfilter with the same settings and played
# without the filter: both go through OBS's own rendering and lossless
# recording (UT Video), so any difference is the filter's.
#
# OBS runs as support/obs_home.sh sets it up: under Xvfb, with a home of its
# own, in a network namespace with nothing but loopback.
#
# Usage: obs_studio_recording.sh MODULE YCFILTER SCRATCH
# Exits 77 (skipped) only when obs, xvfb-run or unshare is not installed.
set -euo pipefail

module=$1
ycfilter=$2
scratch=$3
seconds=${OBS_RECORD_SECONDS:-10}

source "$(dirname "$0")/support/obs_home.sh"
if ! why=$(obs_available); then
    echo "skipped: $why"
    exit 77
fi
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
# Two seconds, so that each recording holds every picture of the clip even
# when OBS is slow to start on a busy machine.
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=30,noise=alls=20:allf=t" -t 2 \
    -pix_fmt yuv420p -color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:v ffv1 clip.mkv
settings='"n-shift":4,"strength":400,"threshold":1500,"fht":false,"dct":true'
"$ycfilter" tessolve --quiet --set n-shift=4 --set strength=400 --set threshold=1500 --set dct=1 --lossless \
    clip.mkv filtered.mkv

# record NAME CLIP FILTERS_JSON: OBS Studio records CLIP for $seconds seconds
# into NAME/; prints the recording's path.
record() {
    local name=$1 clip=$2 filters=$3
    obs_home "$scratch/$name/home" "$module" "$clip" 320 240 "$filters" "$scratch/$name/recording"
    run_obs "$scratch/$name/home" "$scratch/$name/obs.log" "$seconds" --startrecording true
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
checksums "$beforehand" >beforehand.md5
distinct_live=$(sort -u live.md5 | wc -l)
distinct_beforehand=$(sort -u beforehand.md5 | wc -l)
unmatched=$(sort -u live.md5 | comm -23 - <(sort -u beforehand.md5) | wc -l)
echo "recorded $(wc -l <live.md5) pictures with the filter ($distinct_live distinct) and" \
     "$(wc -l <beforehand.md5) of ycfilter's result ($distinct_beforehand distinct);" \
     "$unmatched distinct pictures of the first are not in the second"
# The clip has 60 pictures and OBS records 30 a second while it plays: each
# recording must hold every one of them (and perhaps a black picture from
# before the first) for the comparison to cover the clip.
if [ "$distinct_live" -lt 60 ] || [ "$distinct_beforehand" -lt 60 ]; then
    echo "a recording holds fewer than the clip's 60 pictures: OBS played too little of it" >&2
    exit 1
fi
if [ "$unmatched" -ne 0 ]; then
    echo "pictures recorded with the filter differ from every picture of ycfilter's result" >&2
    exit 1
fi
