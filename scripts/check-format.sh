#!/usr/bin/env bash
# Fails, naming each file, when a C++ source or header differs from what clang-format makes
# of it with the tree's .clang-format. Usage: check-format.sh [--fix] (--fix formats them).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }

list_sources() {
    git ls-files -z -- '*.cpp' '*.h' 2>/dev/null ||
        find src tests bench examples -type f \( -name '*.cpp' -o -name '*.h' \) -print0
}

if [ "${1:-}" = "--fix" ]; then
    list_sources | xargs -0 clang-format -i
    exit 0
fi
bad=$(list_sources | xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*-Wclang-format-violations.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
    printf 'check-format: %s is not formatted (scripts/check-format.sh --fix)\n' $bad >&2
    exit 1
fi
