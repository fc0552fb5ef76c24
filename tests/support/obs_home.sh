# Shell functions, sourced, that run OBS Studio for the tests and the README's
# picture: a home of its own with one profile, one scene collection (a Media
# Source playing a clip, with the filters given) and our module as a user
# plug-in; OBS under Xvfb with Mesa's software OpenGL, in a network namespace
# with nothing but loopback, so that its start-up fetch of the streaming
# services fails here instead of leaving the machine.

# obs_home HOME MODULE CLIP WIDTH HEIGHT FILTERS_JSON RECORDING_DIR
obs_home() {
    local home=$1 module=$2 clip=$3 width=$4 height=$5 filters=$6 recording=$7
    local config=$home/.config/obs-studio
    mkdir -p "$config/basic/profiles/yc" "$config/basic/scenes" "$config/plugins/ycfilter-obs/bin/64bit" \
             "$config/plugins/ycfilter-obs/data" "$recording"
    cp "$module" "$config/plugins/ycfilter-obs/bin/64bit/"
    # FirstRun means "has run" and LastVersion (29.0.2) that this version
    # has: without both OBS opens its set-up wizard.
    cat >"$config/global.ini" <<INI
[General]
FirstRun=true
LastVersion=486539266
EnableAutoUpdates=false
[Basic]
Profile=yc
ProfileDir=yc
SceneCollection=yc
SceneCollectionFile=yc
INI
    # Lossless recording (UT Video in AVI) of a canvas the clip's size, in
    # 4:4:4 at full range, so that OBS's own conversion loses least.
    cat >"$config/basic/profiles/yc/basic.ini" <<INI
[General]
Name=yc
[Video]
BaseCX=$width
BaseCY=$height
OutputCX=$width
OutputCY=$height
FPSType=1
FPSInt=30
ColorFormat=I444
ColorSpace=709
ColorRange=Full
[Output]
Mode=Simple
[SimpleOutput]
FilePath=$recording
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
}

# run_obs HOME LOG SECONDS OBS_OPTIONS SCRIPT: OBS with the home's scene,
# SCRIPT (a shell command run beside it on the same display, $DISPLAY set)
# after SECONDS, then SIGTERM: OBS 29 ignores SIGINT and has no command to
# stop a recording, so a recording ends without its index. The run is
# bounded by a timeout whatever happens.
run_obs() {
    local home=$1 log=$2 seconds=$3 options=$4 script=$5
    HOME=$home LIBGL_ALWAYS_SOFTWARE=1 timeout -k 10 $((seconds + 60)) unshare -rn \
        xvfb-run -a -s "-screen 0 1280x800x24" sh -c \
        'obs --collection yc --profile yc --scene Scene --disable-updater --multi --disable-shutdown-check '"$options"' &
         pid=$!; sleep '"$seconds"'; '"$script"'; kill -TERM $pid; wait $pid' \
        >"$log" 2>&1 || true
}

# obs_available: whether OBS and the programs that run it are installed.
# Prints what is missing.
obs_available() {
    local program
    for program in obs xvfb-run unshare ffmpeg; do
        if ! command -v "$program" >/dev/null; then
            echo "$program is not installed (scripts/setup.sh installs it)"
            return 1
        fi
    done
}
