#!/usr/bin/env bash
# Sets up, builds and starts a local visit on the sample board in examples/demo-bbs, on
# this terminal: the caller of its DOOR.SYS, whose port COM0: means a caller at the
# console. "scripts/demo.sh LOCAL" starts a LOCAL visit instead (the sysop, level 0);
# "scripts/demo.sh pcboard" serves the caller of its PCBoard directory (pcboard: PCBOARD.SYS,
# PCBOARD.DAT, USERS); "scripts/demo.sh telnet [PORT]" serves the DOOR.SYS caller as a door
# listening on 127.0.0.1 (default port 2323), so that "telnet 127.0.0.1 PORT" reaches the
# menu while this terminal is the sysop's console. The board is copied first, so the
# visit's write-backs leave the sample as it is.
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
# The sample caller logs on now, so that the minutes used start from zero.
now=$(date +%H:%M)
minute=$((10#${now%:*} * 60 + 10#${now#*:}))
sed -i "44s/.*/$now\r/" DOOR.SYS
printf "\\x$(printf %02x $((minute % 256)))\\x$(printf %02x $((minute / 256)))" |
    dd of=pcboard/PCBOARD.SYS bs=1 seek=52 conv=notrunc status=none
printf %s "$now" | dd of=pcboard/PCBOARD.SYS bs=1 seek=56 conv=notrunc status=none
set +e
if [ "${1:-}" = pcboard ]; then
    shift
    "$root/build/portico" PORTICO.CFG pcboard "$@"
elif [ "${1:-}" = telnet ]; then
    # The caller of DOOR.SYS on COM1, reached over telnet.
    sed -i '1s/COM0:/COM1:/' DOOR.SYS
    COMLINK="listen:127.0.0.1:${2:-2323}" "$root/build/portico" PORTICO.CFG DOOR.SYS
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
