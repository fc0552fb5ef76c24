#!/usr/bin/env bash
# Sets up, builds, and runs each filter over the bundled noisy photograph.
# Results land in build/quickstart/ as raw frames and as PNG pictures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DYC_BUILD_TESTS=OFF

out=$root/build/quickstart
mkdir -p "$out"
ycfilter=$root/build/bin/ycfilter
size=$(python3 "$root/scripts/yc_png.py" to-yc "$root/samples/coffee_noisy.png" "$out/coffee_noisy.yc")

run() {
    local name=$1
    shift
    "$ycfilter" "$@" --size "$size" "$out/coffee_noisy.yc" "$out/$name.yc"
    python3 "$root/scripts/yc_png.py" side-by-side "$out/$name.png" "$size" "$out/coffee_noisy.yc" "$out/$name.yc"
    echo "quickstart: $out/$name.png (source left, result right)"
}
run coffee_velmar velmar --set iterations=3 --set threshold=60
if [ -e "$root/build/bin/tessolve.so" ]; then
    run coffee_tessolve tessolve
fi
