#!/usr/bin/env bash
# Kdenlive or Shotcut, started under Xvfb, shows one of our filters as our
# description of it says: found by searching its effect list for "denois",
# and in its settings panel with the settings of a project opened in it
# shown as the values the user set (not frei0r's 0..1 doubles).
#
#   editor_gui.sh EDITOR FILTER BUILD_DIR [PICTURES_DIR]
#
# EDITOR is kdenlive or shotcut, FILTER velmar, tessolve or drovane. The program is
# driven with xdotool at the places its default layout puts the controls on
# a 1600x1000 screen, and what it shows is read back with tesseract: the
# test fails when the list or the panel does not show what it must. With
# PICTURES_DIR, the effect list and the panel are left there as
# EDITOR_FILTER_list.png and EDITOR_FILTER_panel.png.
#
# Nothing is installed: Kdenlive reads the descriptions from a data directory
# of the test's own; Shotcut, which reads filters only beside its program,
# runs as a copy of its program in a tree of the test's own. Exits 77
# (skipped) only when a program it needs is missing.
set -euo pipefail

editor=$1 filter=$2 build=$(cd "$3" && pwd) pictures=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in Xvfb xdotool import convert tesseract dbus-daemon ffmpeg melt "$editor"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed: run scripts/setup.sh"
done
[ -d "$build/editors" ] || fail "no editor descriptions in $build/editors"

# Settings to see in the panel, none of them the default, as the user sees
# them; and the words the panel must show for them (read as text, a label
# and its value on one line).
case $filter in
    velmar)
        settings=(iterations=2 threshold=60 radius=2 use-exp=0)
        kdenlive_expect=("Ostrel Smoothing Denoiser" "Ostrel" "Threshold 60" "Iterations 2" "Radius 2" "Strength 100")
        shotcut_expect=("Reduce Noise: Ostrel" "Threshold 60" "Iterations 2" "Radius 2" "Strength 100")
        ;;
    tessolve)
        settings=(n-shift=6 threshold=300 strength=80 dct=1)
        kdenlive_expect=("Quadrix Block Denoiser" "Quadrix" "N shift 6" "Threshold 300" "Strength 80" "DCT")
        shotcut_expect=("Reduce Noise: Quadrix" "N shift 6" "Threshold 300" "Strength 80" "DCT")
        ;;
    drovane)
        settings=(sigma=120 n-shift=6 threshold=35 wiener=0)
        kdenlive_expect=("Tirsel Colour Block Denoiser" "Tirsel" "Sigma 120" "N shift 6" "Threshold 35")
        shotcut_expect=("Reduce Noise: Tirsel" "Sigma 120" "N shift 6" "Threshold 35")
        # Shotcut's list shows four of the five filters found; Tirsel comes
        # last, below the fold.
        shotcut_list_scroll=3
        ;;
    *) fail "unknown filter $filter" ;;
esac

work=$(mktemp -d)
pids=()
cleanup() {
    # Only what this script started, newest first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (a time limit), it still ends what it started.
trap 'exit 1' TERM INT HUP
cd "$work"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime FREI0R_PATH=$build/frei0r-1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

# A screen of our own, on a display number the server picks.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>display >xvfb.log 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s display ] && break; sleep 0.2; done
[ -s display ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(cat display)
# A session bus of our own: its address and its process.
mapfile -t bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
pids+=("${bus[1]}")
export DBUS_SESSION_BUS_ADDRESS=${bus[0]}

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x180:rate=25" -frames:v 50 -c:v ffv1 clip.mkv
extension=$([ "$editor" = kdenlive ] && echo kdenlive || echo mlt)
python3 "$here/editor_project.py" "$editor" "$build/editors" "$filter" "$work/clip.mkv" 50 320 180 "${settings[@]}" \
    >"project.$extension"

case $editor in
    kdenlive)
        mkdir -p share/kdenlive
        cp -r "$build/editors/kdenlive/effects" share/kdenlive/
        "$build/bin/editor_effects" --kdenlive-categories /usr/share/kdenlive/kdenliveeffectscategory.rc \
            share/kdenlive/kdenliveeffectscategory.rc
        XDG_DATA_DIRS=$work/share:/usr/share kdenlive "project.$extension" >program.log 2>&1 &
        pids+=($!)
        # Kdenlive may crash as it is ended; that is not for this shell to report.
        disown
        title=Kdenlive
        ;;
    shotcut)
        # Shotcut finds its QML in ../share/shotcut/qml from its program.
        mkdir -p root/bin root/share/shotcut/qml/filters
        cp "$(command -v shotcut)" root/bin/
        for entry in /usr/share/shotcut/*; do [ "$entry" = /usr/share/shotcut/qml ] || ln -s "$entry" root/share/shotcut/; done
        for entry in /usr/share/shotcut/qml/*; do
            [ "$entry" = /usr/share/shotcut/qml/filters ] || ln -s "$entry" root/share/shotcut/qml/
        done
        ln -s /usr/share/shotcut/qml/filters/* root/share/shotcut/qml/filters/
        cp -r "$build/editors/shotcut/filters/." root/share/shotcut/qml/filters/
        root/bin/shotcut --noupgrade "project.$extension" >program.log 2>&1 &
        pids+=($!)
        title=Shotcut
        ;;
    *) fail "unknown editor $editor" ;;
esac

# The main window, then time for the project to load.
window=
for _ in $(seq 120); do
    window=$(xdotool search --name "$title" 2>/dev/null | tail -1) && [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { cat program.log >&2; fail "$editor opened no window"; }
sleep 5

# The text in a part of the screen (WIDTHxHEIGHT+X+Y) of shot.png, one line
# per line of the screen: magnified, and made black on white so that the
# reader sees the values on the sliders' coloured bars.
text_in() {
    convert shot.png -crop "$1" +repage -resize 300% -colorspace Gray -negate -threshold 45% ocr.png
    tesseract ocr.png - --psm 6 2>/dev/null
}
click() {
    xdotool mousemove "$1" "$2" click 1
    sleep 1
}
# show WHAT CROP PICTURE_CROP NAME ACTION PHRASE...: runs ACTION (clicks
# and keys that bring WHAT up) until every phrase can be read in CROP, for
# at most a minute: a loaded machine draws late. The last screen is kept as
# NAME in PICTURES_DIR, cut to PICTURE_CROP.
show() {
    local what=$1 crop=$2 picture_crop=$3 name=$4 action=$5 text missing
    shift 5
    for _ in $(seq 12); do
        $action
        sleep 2
        import -window root shot.png
        text=$(text_in "$crop")
        missing=
        for phrase in "$@"; do grep -qF "$phrase" <<<"$text" || missing=$phrase; done
        [ -n "$missing" ] || break
    done
    [ -z "$pictures" ] || convert shot.png -crop "$picture_crop" +repage "$pictures/${editor}_${filter}_$name.png"
    [ -z "$missing" ] || { echo "$text" >&2; fail "$editor's $what does not show '$missing'"; }
}
search() {
    click "$@"
    xdotool key ctrl+a
    xdotool type --delay 40 denois
}

case $editor in
    kdenlive)
        # The clip on the timeline, then the effect stack's tab. The panel's
        # heading is shortened ("Ostrel Sm... Denoiser"): the full name is
        # read in the list.
        open_panel() { click 181 560 && click 806 711; }
        show "effect panel" 400x260+650+440 460x300+650+420 panel open_panel "${kdenlive_expect[@]:1}"
        # The effect list's tab, then "denois" in its search field.
        open_list() { click 137 392 && search 150 76; }
        show "effect list" 300x330+0+60 300x330+0+60 list open_list "Grain and Noise" "${kdenlive_expect[0]}"
        ;;
    shotcut)
        # The clip on the timeline, then the Filters tab.
        open_panel() { click 165 530 && click 103 396; }
        show "filter panel" 600x270+0+110 600x300+0+90 panel open_panel "${shotcut_expect[@]}"
        # The "+" under the clip's filters opens the list, the cursor in its
        # search field.
        open_list() {
            search 21 367
            sleep 1
            [ "${shotcut_list_scroll:-0}" -eq 0 ] || xdotool mousemove 300 250 click --repeat "$shotcut_list_scroll" 5
        }
        show "filter list" 600x330+0+90 600x330+0+90 list open_list "${shotcut_expect[0]}"
        ;;
esac
echo "$editor $filter: listed for 'denois'; the panel shows ${settings[*]}"
