#!/bin/bash
# Runs a 32-bit Windows program under Wine and exits with the program's exit
# code.  CMake uses it as CMAKE_CROSSCOMPILING_EMULATOR, so CTest (and
# gtest_discover_tests) start every test executable through it.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#
# Wine prefix: $YC_WINEPREFIX.  The cross toolchain file sets it to
# <build dir>/wine/prefix.  When it is unset, the prefix is wine/prefix in the
# nearest directory above PROGRAM that holds a CMakeCache.txt (its build tree).
# The prefix is a private 32-bit one, created on first use; concurrent first
# uses (ctest -j) wait on a lock file next to it, <prefix>.lock.
#
# A wineserver started with -p stays up for $YC_WINESERVER_PERSIST seconds
# (default 600) after the last program exits, so later starts skip Wine's
# boot.  `WINEPREFIX=<prefix> wineserver -k` stops it at once.
set -uo pipefail

die() { printf 'wine-run: %s\n' "$*" >&2; exit 125; }

[[ $# -ge 1 ]] || die "usage: wine-run.sh PROGRAM.exe [ARGS...]"
program=$1
shift
[[ -f $program ]] || die "no such program: $program"

find_build_tree() {
    local dir
    dir=$(cd "$(dirname "$program")" && pwd -P) || return 1
    while [[ $dir != / ]]; do
        [[ -f $dir/CMakeCache.txt ]] && { printf '%s\n' "$dir"; return 0; }
        dir=$(dirname "$dir")
    done
    return 1
}

prefix=${YC_WINEPREFIX:-}
if [[ -z $prefix ]]; then
    build_tree=$(find_build_tree) || die "YC_WINEPREFIX is unset and $program is not inside a CMake build tree"
    prefix=$build_tree/wine/prefix
fi
# Wine wants an absolute path; and a prefix that failed to initialise is
# deleted below, so refuse the root directory.
prefix=$(realpath -m "$prefix")
[[ $prefix != / ]] || die "refusing / as the Wine prefix"
persist=${YC_WINESERVER_PERSIST:-600}

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No .NET or Gecko installer prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Debian's wineserver wrapper forces -p0; call the server binary itself, and
# prefer the native 64-bit build: where 32-bit programs run emulated it is far
# faster than the 32-bit one.
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
    if [[ -x $candidate ]]; then
        export WINESERVER=$candidate
        break
    fi
done
[[ -n ${WINESERVER:-} ]] || die "no wineserver found; run scripts/setup-win32.sh"
wine=$(command -v wine) || die "wine not found; run scripts/setup-win32.sh"

ready_marker=$prefix/.yc-prefix-ready
mkdir -p "$(dirname "$prefix")" || die "cannot create $(dirname "$prefix")"

# Everything up to running the program happens under the lock, on fd 9.  Wine's
# processes must not inherit fd 9, or the lock would live on in the server.
exec 9>"$prefix.lock" || die "cannot open $prefix.lock"
flock 9 || die "cannot lock $prefix.lock"

if [[ ! -f $ready_marker ]]; then
    # A prefix without the marker is a leftover of an interrupted creation.
    rm -rf "$prefix"
    init_log=$prefix.init.log
    if ! "$wine" wineboot --init </dev/null >"$init_log" 2>&1 9>&-; then
        die "creating the Wine prefix $prefix failed; see $init_log"
    fi
    # The server writes the registry when it exits; wait for that.
    "$WINESERVER" -w 9>&-
    touch "$ready_marker"
fi

# Exit status 0: a new server was started; 2: one is already running.
"$WINESERVER" -p"$persist" </dev/null >/dev/null 2>&1 9>&-
server_status=$?
if [[ $server_status -eq 0 ]]; then
    # Start Wine's own background services now, detached from the caller's
    # output, rather than from inside the program run below.
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
elif [[ $server_status -ne 2 ]]; then
    die "starting wineserver failed with status $server_status"
fi

exec 9>&-
exec "$wine" "$program" "$@"
