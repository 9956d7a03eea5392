#!/usr/bin/env bash
# Fails, naming each one, on an #include of a project header from a higher layer. The order
# is the README's line "Layers, lowest first: a, b, ..."; a folder of src/ may include its
# own headers and those of the layers below it, and every folder must be in the line. A
# layer split into sub-folders has a line of its own, "Inside a, lowest first: x, y, ...":
# each of its files is in one of those sub-folders, which include one another by the same
# rule.
# Usage: check-layers.sh [TREE] (default: the checkout this script is in), where TREE holds
# README.md and src/.
set -euo pipefail
tree=${1:-"$(dirname "$0")/.."}

# The names after "$1" on the README's first line that starts so, blank-separated.
order_line() {
    sed -n "s/^$1 *//p" "$tree/README.md" | head -n 1 | tr -d '.' | tr ',' ' '
}

order=$(order_line 'Layers, lowest first:')
if [ -z "$order" ]; then
    echo "check-layers: no 'Layers, lowest first:' line in $tree/README.md" >&2
    exit 2
fi
declare -A rank      # layer -> its place
declare -A sub_rank  # layer/sub-folder -> its place inside the layer
declare -A split     # layers with sub-folders
i=0
for layer in $order; do
    rank[$layer]=$i
    i=$((i + 1))
    j=0
    for sub in $(order_line "Inside $layer, lowest first:"); do
        split[$layer]=1
        sub_rank[$layer/$sub]=$j
        j=$((j + 1))
    done
done

bad=0
complain() {
    echo "check-layers: $*" >&2
    bad=$((bad + 1))
}
while IFS= read -r -d '' file; do
    name=${file#"$tree/"}
    layer=${name#src/}
    rest=${layer#*/}
    layer=${layer%%/*}
    if [ -z "${rank[$layer]+set}" ]; then
        complain "$name is in src/$layer, which the layer line does not name"
        continue
    fi
    sub=
    if [ -n "${split[$layer]+set}" ]; then
        sub=$layer/${rest%%/*}
        if [ "$rest" = "${rest#*/}" ] || [ -z "${sub_rank[$sub]+set}" ]; then
            complain "$name is in src/$layer but in none of the sub-folders its line names"
            continue
        fi
    fi
    while IFS= read -r included; do
        target=${included%%/*}
        [ -n "${rank[$target]+set}" ] || continue
        if [ "${rank[$target]}" -gt "${rank[$layer]}" ]; then
            complain "$name includes $included, from the higher layer $target"
        elif [ -n "$sub" ] && [ "$target" = "$layer" ]; then
            rest=${included#*/}
            target_sub=$layer/${rest%%/*}
            if [ -z "${sub_rank[$target_sub]+set}" ]; then
                complain "$name includes $included, in none of the sub-folders of $layer"
            elif [ "${sub_rank[$target_sub]}" -gt "${sub_rank[$sub]}" ]; then
                complain "$name includes $included, from the higher sub-folder $target_sub"
            fi
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$tree/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$bad" -gt 0 ]; then
    echo "check-layers: $bad include(s) against the layers" >&2
    exit 1
fi
