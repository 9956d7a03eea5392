#!/usr/bin/env bash
# Sets up, builds and starts a local visit on the sample board in examples/demo-bbs, on
# this terminal: the caller of its DOOR.SYS, whose port COM0: means a caller at the
# console. "scripts/demo.sh LOCAL" starts a LOCAL visit instead (the sysop, level 0);
# "scripts/demo.sh pcboard" serves the caller of its PCBoard directory (pcboard: PCBOARD.SYS,
# PCBOARD.DAT, USERS). The board is copied first, so the visit's write-backs leave the
# sample as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target portico

board=$(mktemp -d "${TMPDIR:-/tmp}/portico-demo-XXXXXX")
trap 'rm -rf "$board"' EXIT
cp -r examples/demo-bbs/. "$board"
cd "$board"
set +e
if [ "${1:-}" = pcboard ]; then
    shift
    "$root/build/portico" PORTICO.CFG pcboard "$@"
else
    "$root/build/portico" PORTICO.CFG DOOR.SYS "$@"
fi
code=$?
set -e
echo
echo "Portico ended with exit code $code."
if [ -f DOOR.BAT ]; then
    echo "The host would now run DOOR.BAT:"
    cat DOOR.BAT
fi
