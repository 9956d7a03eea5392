#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for use, once with AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero on any failure. With --lab, then the lab
# of a board on several machines over NFS as well (scripts/nfs-lab.sh, some 8 minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

lab=0
for argument in "$@"; do
    case $argument in
        --lab) lab=1 ;;
        *) echo "usage: scripts/test.sh [--lab]" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}  # JOBS: fewer, when the machine is shared

scripts/check-layers.sh  # no include from a higher layer
scripts/check-format.sh  # every source as clang-format makes it

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_WERROR=ON -DPORTICO_TESTS=ON \
    -DPORTICO_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
# No test depends on the time of day or the time zone: the end-to-end tests once more, in
# a zone half a day from UTC, the wall clock begun half a minute before its midnight, so
# that their visits run across it (the clock that never jumps is left as it is, as the
# system leaves it).
other_zone=Pacific/Auckland
TZ=$other_zone FAKETIME_DONT_FAKE_MONOTONIC=1 faketime "$(TZ=$other_zone date +%F) 23:59:30" \
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 -L '^e2e$'

# The Debian packages, from a Release build: each under 2 MB, the programs and the shared
# library stripped, the libraries in the multiarch directory, lintian without an error; the
# program they install runs and its manual page renders.
JOBS=$jobs scripts/package.sh
unpacked=$(mktemp -d)
for deb in build-package/*.deb; do
    size=$(stat -c %s "$deb")
    echo "$(basename "$deb"): $size bytes"
    [ "$size" -lt 2000000 ] || { echo "$deb is larger than 2 MB"; exit 1; }
    dpkg-deb -x "$deb" "$unpacked"
done
libdir="$unpacked/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
[ -e "$libdir/libwicket.so" ] && [ -e "$libdir/libwicket.a" ] ||
    { echo "the libraries are not in $libdir"; exit 1; }
for elf in "$unpacked/usr/bin/portico" "$unpacked/usr/libexec/portico/portico-web" \
    "$libdir"/libwicket.so.*.*; do
    if readelf -S "$elf" | grep -qE '\.symtab|\.debug_'; then echo "$elf is not stripped"; exit 1; fi
done
"$unpacked/usr/bin/portico" --version | grep -q '^portico .* (Release build)$'
MANWIDTH=80 man -l "$unpacked/usr/share/man/man1/portico.1.gz" | grep -q -- --run-doors
rm -rf "$unpacked"
lintian --fail-on error build-package/*.deb

# Runs the function $1 on each further argument, $jobs at a time; fails when any run failed.
run_parallel() {  # function argument...
    local run=$1 running=0 failed=0
    shift
    for argument in "$@"; do
        "$run" "$argument" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n || failed=1
            running=$((running - 1))
        fi
    done
    while [ "$running" -gt 0 ]; do
        wait -n || failed=1
        running=$((running - 1))
    done
    return "$failed"
}

# ctest runs each case in a process of its own; each unit test program also runs whole,
# its cases shuffled with a fixed seed (and a random one, which GoogleTest prints), so that
# no case passes only on the state another left behind.
run_shuffled() {  # "program seed"
    set -- ${1% *} ${1##* }
    local log
    log=$(mktemp)
    if ! PORTICO_BINARY="$PWD/build/portico" LOCALCON=none timeout 900 \
        "$1" --gtest_shuffle --gtest_random_seed="$2" >"$log" 2>&1; then
        echo "FAILED: $(basename "$1") shuffled with seed $2"
        cat "$log"
        rm -f "$log"
        return 1
    fi
    echo "$(basename "$1") shuffled, $(grep -m1 -o 'with a seed of [0-9]*' "$log"): $(grep -m1 '^\[  PASSED  \]' "$log")"
    rm -f "$log"
}
shuffled=()
for program in build/tests/test_*; do
    # The end-to-end programs (the binary's and the example door's) are no unit programs.
    [[ -x "$program" && "$program" != *.cmake && "$program" != */test_e2e &&
        "$program" != */test_examples ]] && shuffled+=("$program")
done
# Seed 0 is a random one; a failure prints it, so that the order can be run again.
runs=()
for program in "${shuffled[@]}"; do runs+=("$program 1" "$program 0"); done
run_parallel run_shuffled "${runs[@]}" || { echo "A shuffled unit test program failed."; exit 1; }

# The fuzz targets of tests/fuzz, built with clang's libFuzzer under ASan and UBSan, each
# for a bounded time (FUZZ_SECONDS, 20 by default) from its seed corpus; a finding fails
# the run and is kept in build-fuzz/findings/ (make it a row of the unit tests).
fuzz_seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPORTICO_FUZZ=ON -DPORTICO_TESTS=OFF -DPORTICO_BENCH=OFF
cmake --build build-fuzz -j"$jobs"
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
mkdir -p build-fuzz/findings
run_fuzz() {  # target
    local log="$fuzz_work/$1.log"
    mkdir -p "$fuzz_work/$1"
    if ! UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/tests/fuzz/fuzz_$1" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$PWD/build-fuzz/findings/$1-" \
        "$fuzz_work/$1" "$PWD/tests/fuzz/corpus/$1" >"$log" 2>&1; then
        echo "FAILED: fuzz_$1"
        tail -n 40 "$log"
        return 1
    fi
    echo "fuzz_$1: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
}
targets=()
for target in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$target" _fuzz.cpp)"); done
run_parallel run_fuzz "${targets[@]}" || { echo "A fuzz target found a fault."; exit 1; }

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPORTICO_WERROR=ON \
    -DPORTICO_SANITIZE=ON -DPORTICO_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900

if [ "$lab" = 1 ]; then scripts/nfs-lab.sh; fi

echo "All tests passed."
