#!/usr/bin/env bash
# Fails, naming each one, on an #include of a project header from a higher layer. The order
# is the README's line "Layers, lowest first: a, b, ..."; a folder of src/ may include its
# own headers and those of the layers below it, and every folder must be in the line.
# Usage: check-layers.sh [TREE] (default: the checkout this script is in), where TREE holds
# README.md and src/.
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}

order=$(sed -n 's/^Layers, lowest first: *//p' "$tree/README.md" | head -n 1 | tr -d '.' | tr ',' ' ')
if [ -z "$order" ]; then
    echo "check-layers: no 'Layers, lowest first:' line in $tree/README.md" >&2
    exit 2
fi
declare -A rank
i=0
for layer in $order; do
    rank[$layer]=$i
    i=$((i + 1))
done

bad=0
while IFS= read -r -d '' file; do
    name=${file#"$tree/"}
    layer=${name#src/}
    layer=${layer%%/*}
    if [ -z "${rank[$layer]+set}" ]; then
        echo "check-layers: $name is in src/$layer, which the layer line does not name" >&2
        bad=$((bad + 1))
        continue
    fi
    while IFS= read -r included; do
        target=${included%%/*}
        [ -n "${rank[$target]+set}" ] || continue
        if [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
            echo "check-layers: $name includes $included, from the higher layer $target" >&2
            bad=$((bad + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$tree/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$bad" -gt 0 ]; then
    echo "check-layers: $bad include(s) against the layers" >&2
    exit 1
fi
