#!/usr/bin/env bash
# Makes the README's pictures of the filters in Kdenlive and Shotcut in
# docs/: each filter found in the program's effect list by searching for
# "denois", and its settings panel with a project's settings. They come from
# the same run under Xvfb that the editors.gui tests make
# (tests/editor_gui.sh). Needs a build (build/, or $BUILD_DIR) and what
# scripts/setup.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
for editor in kdenlive shotcut; do
    for filter in velmar tessolve; do
        "$root/tests/editor_gui.sh" "$editor" "$filter" "$build" "$root/docs"
        echo "docs/${editor}_${filter}_list.png, docs/${editor}_${filter}_panel.png"
    done
done
