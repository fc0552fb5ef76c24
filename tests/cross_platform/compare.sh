#!/bin/sh
# Runs the native and the 32-bit Windows fingerprint with the same arguments
# and fails unless they print exactly the same text.
#   compare.sh NATIVE_FINGERPRINT WINDOWS_RUNNER... -- ARGS...
# Arguments naming the plug-ins are given as NATIVE_PATH=WINDOWS_PATH.
# The fingerprint makes its own frames from fixed seeds; when the outputs
# differ, or a run fails, both outputs are kept and their directory named.
set -eu
native=$1
shift
windows=""
while [ "$1" != "--" ]; do windows="$windows $1"; shift; done
shift
native_args=""
windows_args=""
for arg in "$@"; do
    case "$arg" in
        *=*) native_args="$native_args ${arg%%=*}"; windows_args="$windows_args ${arg#*=}" ;;
        *) native_args="$native_args $arg"; windows_args="$windows_args $arg" ;;
    esac
done
out=$(mktemp -d)
failed=1
trap 'if [ "$failed" = 0 ]; then rm -rf "$out"; else echo "outputs kept in $out" >&2; fi' EXIT
"$native" $native_args > "$out/native.txt"
# Into a file first, so that a failing Windows run fails the comparison.
$windows $windows_args > "$out/windows.raw"
tr -d '\r' < "$out/windows.raw" > "$out/windows.txt"
lines=$(wc -l < "$out/native.txt")
if ! diff -u "$out/native.txt" "$out/windows.txt" > "$out/diff.txt"; then
    head -40 "$out/diff.txt" >&2
    echo "native and 32-bit Windows results differ" >&2
    exit 1
fi
echo "identical: $lines lines of checksums"
failed=0
