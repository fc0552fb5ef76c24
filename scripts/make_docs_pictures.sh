#!/usr/bin/env bash
# Makes the README's before/after pictures in docs/: a crop of the bundled
# noisy photograph through each filter at its defaults and at a strong
# setting, the source on the left and the result on the right.
# Needs a build (build/, or $BUILD_DIR) with the plug-ins, and ffmpeg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ycfilter=$build/bin/ycfilter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cup's rim, the crema and the saucer: smooth areas and sharp edges.
ffmpeg -v error -y -i "$root/samples/coffee_noisy.png" -vf crop=300:200:150:100 "$work/crop.png"

picture() {
    local name=$1 filter=$2
    shift 2
    "$ycfilter" "$filter" "$@" --compare --overwrite "$work/crop.png" "$root/docs/$name.png"
    echo "docs/$name.png: $filter $*"
}
picture velmar_default velmar
picture velmar_strong velmar --set iterations=4 --set threshold=160 --set radius=5
picture tessolve_default tessolve
picture tessolve_strong tessolve --set n-shift=64 --set threshold=1200 --set strength=1200
picture drovane_default drovane
picture drovane_strong drovane --set sigma=250 --set n-shift=64

# A contact sheet: the same crop through tessolve (DCT) at three strengths
# across and three numbers of shifted grids down, the source first in each row.
"$ycfilter" tessolve --set fht=0 --set dct=1 --sweep strength=100,400,1500 --sweep n-shift=1,4,16 \
    --crop 200x150+150+100 --overwrite "$root/samples/coffee_noisy.png" "$root/docs/contact_sheet_tessolve.png"
echo "docs/contact_sheet_tessolve.png: tessolve --sweep strength=100,400,1500 --sweep n-shift=1,4,16"
