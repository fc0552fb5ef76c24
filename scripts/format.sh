#!/usr/bin/env bash
# Formats every tracked C++ source with the project's .clang-format.
# With --check: changes nothing, lists the files that differ and fails if any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    status=0
    for file in "${files[@]}"; do
        if ! "$clang_format" --dry-run -Werror "$file" 2>/dev/null; then
            echo "not formatted: $file" >&2
            status=1
        fi
    done
    [ "$status" -eq 0 ] || echo "format them with: bash scripts/format.sh" >&2
    exit "$status"
fi
"$clang_format" -i "${files[@]}"
