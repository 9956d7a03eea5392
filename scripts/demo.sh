#!/usr/bin/env bash
# Sets up, builds and starts a visit on the sample board in examples/demo-bbs, on this
# terminal, as a Linux host runs Portico: "portico --run-doors", which runs the doors the
# caller opens (small shell scripts that talk to the caller) and shows the menu again
# after each. The caller is the one of its DOOR.SYS, whose port COM0: means a caller at
# the console: this terminal.
#
#   scripts/demo.sh              the DOOR.SYS caller at the console
#   scripts/demo.sh LOCAL        a LOCAL visit (the sysop, level 0)
#   scripts/demo.sh telnet [PORT]  the DOOR.SYS caller over telnet: "telnet 127.0.0.1 PORT"
#                                (default 2323) reaches the menu while this terminal is the
#                                sysop's console; Ctrl-C here gives up waiting
#   scripts/demo.sh pcboard      the caller of its PCBoard directory, as a PCBoard-style host
#                                runs Portico: the door's batch file is left for the host
#
# The board is copied first, so the visit's write-backs leave the sample as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Only what building and running take: the tests and the benchmarks are test.sh's.
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_TESTS=OFF -DPORTICO_BENCH=OFF \
    >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target portico

board=$(mktemp -d "${TMPDIR:-/tmp}/portico-demo-XXXXXX")
trap 'rm -rf "$board"' EXIT
cp -r examples/demo-bbs/. "$board"
cd "$board"
# The sample caller logs on now (the copy's DOOR.SYS line 44 and PCBOARD.SYS), so that the
# minutes used start from zero; the sample as installed says 14:05.
now=$(date +%H:%M)
minute=$((10#${now%:*} * 60 + 10#${now#*:}))
sed -i "44s/.*/$now\r/" DOOR.SYS
printf "\\x$(printf %02x $((minute % 256)))\\x$(printf %02x $((minute / 256)))" |
    dd of=pcboard/PCBOARD.SYS bs=1 seek=52 conv=notrunc status=none
printf %s "$now" | dd of=pcboard/PCBOARD.SYS bs=1 seek=56 conv=notrunc status=none
set +e
case "${1:-}" in
    pcboard)
        shift
        "$root/build/portico" PORTICO.CFG pcboard "$@"
        ;;
    telnet)
        # The caller of DOOR.SYS on COM1, reached over telnet.
        sed -i '1s/COM0:/COM1:/' DOOR.SYS
        COMLINK="listen:127.0.0.1:${2:-2323}" "$root/build/portico" --run-doors PORTICO.CFG DOOR.SYS
        ;;
    *)
        "$root/build/portico" --run-doors PORTICO.CFG DOOR.SYS "$@"
        ;;
esac
code=$?
set -e
echo
echo "Portico ended with exit code $code."
# What the board writes: DOOR.BAT, or DOORn.BAT on node n of a multi-node board.
for batch in DOOR.BAT DOOR[0-9]*.BAT; do
    if [ -f "$batch" ]; then
        echo "The host would now run $batch:"
        cat "$batch"
    fi
done
