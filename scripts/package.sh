#!/usr/bin/env bash
# Builds the Debian packages in build-package/: a Release build for /usr, stripped, the
# libraries in the multiarch directory, the program linked with Debian's shared libraries
# as Debian links its programs (not statically, with copies of them). Prints the
# packages' names.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DPORTICO_STATIC=OFF -DPORTICO_TESTS=OFF -DPORTICO_BENCH=OFF >/dev/null
cmake --build build-package -j"$jobs"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/*.deb
