#!/usr/bin/env bash
# Sets up, builds, and runs each filter over the bundled noisy photograph.
# Results land in build/quickstart/ as PNG pictures: the source on the left,
# the result on the right.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Only what it runs is built; the tree stays configured with its tests, so
# that scripts/build.sh and ctest afterwards find them.
"$root/scripts/build.sh" --target ycfilter --target velmar --target tessolve --target drovane

out=$root/build/quickstart
mkdir -p "$out"
ycfilter=$root/build/bin/ycfilter

run() {
    local name=$1
    shift
    "$ycfilter" "$@" --compare --overwrite "$root/samples/coffee_noisy.png" "$out/$name.png"
    echo "quickstart: $out/$name.png (source left, result right)"
}
run coffee_velmar velmar --set iterations=4 --set threshold=160 --set radius=5
run coffee_tessolve tessolve --set n-shift=64 --set threshold=1200 --set strength=1200
run coffee_drovane drovane --preset auto
