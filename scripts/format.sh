#!/usr/bin/env bash
# Formats every tracked C++ source with the project's .clang-format.
# With --check: changes nothing, lists the files that differ and fails if any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    # One run over every file; its warnings name each place that differs.
    if ! "$clang_format" --dry-run -Werror "${files[@]}" 2> "${TMPDIR:-/tmp}/format-check.$$"; then
        grep -o '^[^:]*:[0-9]*:[0-9]*: error' "${TMPDIR:-/tmp}/format-check.$$" | cut -d: -f1 | sort -u |
            sed 's/^/not formatted: /' >&2
        rm -f "${TMPDIR:-/tmp}/format-check.$$"
        echo "format them with: bash scripts/format.sh" >&2
        exit 1
    fi
    rm -f "${TMPDIR:-/tmp}/format-check.$$"
    exit 0
fi
"$clang_format" -i "${files[@]}"
