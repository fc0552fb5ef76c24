#!/bin/sh
# A plug-in module must export GetFilterTable and nothing else, and depend on
# nothing but the C run-time (libc, libm, and the loader).
set -eu
module=$1
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "GetFilterTable " ]; then
    echo "$module exports: $exports" >&2
    exit 1
fi
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for library in $needed; do
    case "$library" in
        libc.so.*|libm.so.*|ld-linux*) ;;
        *) echo "$module depends on $library" >&2; exit 1 ;;
    esac
done
echo "$module: exports GetFilterTable only; needs $needed"
