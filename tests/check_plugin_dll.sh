#!/bin/sh
# A Windows plug-in must export exactly GetFilterTable, undecorated, and
# import nothing but Windows' own KERNEL32 and the C run-time msvcrt.
set -eu
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] *//p' | sort | tr '\n' ' ')
if [ "$exports" != "GetFilterTable " ]; then
    echo "$dll exports: $exports" >&2
    exit 1
fi
imports=$(printf '%s\n' "$dump" | sed -n 's/.*DLL Name: *//p' | sort | tr '\n' ' ')
for library in $imports; do
    case "$library" in
        KERNEL32.dll|msvcrt.dll) ;;
        *) echo "$dll imports $library" >&2; exit 1 ;;
    esac
done
echo "$dll: exports GetFilterTable only; imports $imports"
