#!/usr/bin/env bash
# The layer check on a small tree: it passes a tree whose includes go down or sideways, and
# fails, naming the file and the header, on an include from a higher layer or a higher
# sub-folder of a layer, on a folder the layer line does not name, and on a README without
# the line.
set -uo pipefail
check=${1:?usage: check_layers_test.sh PATH/TO/check-layers.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect NAME STATUS [TEXT]: the check on the tree exits with STATUS and, when given, says TEXT.
expect() {
    local name=$1 status=$2 text=${3:-}
    local out got
    out=$(bash "$check" "$tree" 2>&1)
    got=$?
    [ "$got" -eq "$status" ] || fail "$name: exit $got, not $status: $out"
    if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
        fail "$name: no '$text' in: $out"
    fi
}

mkdir -p "$tree/src/low" "$tree/src/mid" "$tree/src/high"
echo 'Layers, lowest first: low, mid, high.' >"$tree/README.md"
printf '#pragma once\n#include <string>\n' >"$tree/src/low/base.h"
printf '#include "low/base.h"\n' >"$tree/src/low/base.cpp"
printf '#pragma once\n#include "low/base.h"\n' >"$tree/src/mid/part.h"
printf '#include "mid/part.h"\n#include "mid/other.h"\n#include "fixtures/elsewhere.h"\n' \
    >"$tree/src/mid/part.cpp"
printf '#include "mid/part.h"\n  #  include "low/base.h"\n' >"$tree/src/high/top.cpp"
expect "clean tree" 0

printf '#include "low/base.h"\n#include "high/top.h"  // a call up\n' >"$tree/src/low/base.cpp"
expect "upward include in a source" 1 "src/low/base.cpp includes high/top.h, from the higher layer high"
printf '#include "low/base.h"\n' >"$tree/src/low/base.cpp"

printf '#pragma once\n # include "mid/part.h"\n' >"$tree/src/low/base.h"
expect "upward include in a header, spaced" 1 "src/low/base.h includes mid/part.h"
printf '#pragma once\n' >"$tree/src/low/base.h"
expect "clean again" 0

mkdir -p "$tree/src/extra"
printf '#include "low/base.h"\n' >"$tree/src/extra/new.cpp"
expect "folder outside the line" 1 "src/extra/new.cpp is in src/extra, which the layer line does not name"
rm -r "$tree/src/extra"

# A layer of sub-folders: the lower one never includes the higher one.
mkdir -p "$tree/src/low/pc" "$tree/src/low/console"
printf 'Layers, lowest first: low, mid, high.\nInside low, lowest first: pc, console.\n' \
    >"$tree/README.md"
mv "$tree/src/low/base.h" "$tree/src/low/base.cpp" "$tree/src/low/pc/"
printf '#pragma once\n' >"$tree/src/low/pc/base.h"
printf '#include "low/pc/base.h"\n' >"$tree/src/low/pc/base.cpp"
printf '#pragma once\n#include "low/pc/base.h"\n' >"$tree/src/low/console/view.h"
printf '#pragma once\n#include "low/pc/base.h"\n' >"$tree/src/mid/part.h"
printf '#include "mid/part.h"\n#include "low/console/view.h"\n' >"$tree/src/high/top.cpp"
expect "clean tree with sub-folders" 0
printf '#include "low/pc/base.h"\n#include "low/console/view.h"\n' \
    >"$tree/src/low/pc/base.cpp"
expect "include from a higher sub-folder" 1 \
    "src/low/pc/base.cpp includes low/console/view.h, from the higher sub-folder low/console"
printf '#include "low/pc/base.h"\n#include "low/gone/x.h"\n' >"$tree/src/low/pc/base.cpp"
expect "include of an unnamed sub-folder" 1 "includes low/gone/x.h, in none of the sub-folders of low"
printf '#include "low/pc/base.h"\n' >"$tree/src/low/pc/base.cpp"
printf '#pragma once\n' >"$tree/src/low/loose.h"
expect "file outside the sub-folders" 1 "src/low/loose.h is in src/low but in none of the sub-folders"
rm "$tree/src/low/loose.h"
expect "clean again with sub-folders" 0

echo 'Layers: low, mid, high.' >"$tree/README.md"
expect "no layer line" 2 "no 'Layers, lowest first:' line"

if [ "$failures" -gt 0 ]; then
    echo "check_layers_test: $failures failure(s)"
    exit 1
fi
echo "The layer check passes a clean tree and names every upward include."
