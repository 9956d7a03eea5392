#!/usr/bin/env bash
# Builds examples/hello-door against the Wicket installed under PREFIX, as a door author
# would: with find_package, once on libwicket.so and once on libwicket.a, and with
# pkg-config on libwicket.so. Each build lands in OUT/shared, OUT/static, OUT/pkg-config.
# Usage: build_hello_door.sh PREFIX OUT SOURCE CXX [FLAGS]
set -euo pipefail
prefix=$1 out=$2 source=$3 cxx=$4 flags=${5:-}

rm -rf "$out"
for kind in shared static; do
    static=OFF
    [ "$kind" = static ] && static=ON
    cmake -S "$source" -B "$out/$kind" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$flags" -DHELLO_DOOR_STATIC=$static
    cmake --build "$out/$kind"
done

pc=$(dirname "$(find "$prefix" -name wicket.pc | head -n 1)")
export PKG_CONFIG_PATH="$pc"
mkdir -p "$out/pkg-config"
# shellcheck disable=SC2046,SC2086  # the flags are words
"$cxx" -std=c++20 $flags "$source/hello_door.cpp" -o "$out/pkg-config/hello-door" \
    $(pkg-config --cflags --libs wicket) -Wl,-rpath,"$(pkg-config --variable=libdir wicket)"
