#!/bin/sh
# A Windows plug-in must export exactly GetFilterTable, undecorated, import
# nothing but Windows' own KERNEL32 and the C run-time msvcrt, and contain
# no x87 instruction (all floating point is SSE2, whatever the host sets the
# x87 unit to).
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
# The run-time's constructor and destructor lists sit in the code section
# but hold addresses, not instructions: whatever they happen to decode to is
# left out.
x87=$("$objdump" -d "$dll" | awk -F'\t' '
    /^[0-9a-f]+ <.*>:$/ { table = ($0 ~ /<(__CTOR_LIST__|__DTOR_LIST__|\.ctors|\.dtors)/); next }
    !table && NF >= 3 { split($3, op, " "); if (op[1] ~ /^f/) print op[1] }' | sort | uniq -c)
if [ -n "$x87" ]; then
    echo "$dll contains x87 instructions:" >&2
    echo "$x87" >&2
    exit 1
fi
echo "$dll: exports GetFilterTable only; imports $imports; no x87 instructions"
