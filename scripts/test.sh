#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for use, once with AddressSanitizer
# and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}  # JOBS: fewer, when the machine is shared

scripts/check-layers.sh  # no include from a higher layer

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTICO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPORTICO_WERROR=ON \
    -DPORTICO_SANITIZE=ON -DPORTICO_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900

echo "All tests passed."
