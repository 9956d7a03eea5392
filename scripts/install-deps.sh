#!/usr/bin/env bash
# Installs the Debian packages that Portico needs, when missing.
#
#   scripts/install-deps.sh          what building, running and every test take (test.sh)
#   scripts/install-deps.sh build    what building and running the program take (demo.sh)
set -euo pipefail

# The compiler, the build, libtelnet (which speaks telnet on the caller's line) with the
# zlib archive that the static program takes in with libtelnet's, which names it, and
# libwebsockets with OpenSSL for its TLS (which serve the web console).
build=(cmake g++ make pkg-config libtelnet-dev zlib1g-dev libwebsockets-dev libssl-dev)
# GoogleTest and Benchmark; libvterm renders the caller's terminal in the end-to-end tests;
# faketime (its preload library) and the time zones set the clock of a visit under test;
# clang and its runtime libraries (libFuzzer among them) build the fuzz targets; man
# renders the installed manual page; clang-format checks the sources' form; dpkg-dev and
# lintian build and check the Debian packages; the web console's tests drive Chromium,
# headless, from a python3 script, show the page in DejaVu Sans Mono and make a
# certificate with openssl.
tests=(libgtest-dev libbenchmark-dev libvterm-dev faketime libfaketime tzdata clang
       libclang-rt-14-dev man-db clang-format dpkg-dev lintian chromium python3
       fonts-dejavu-core openssl)

case "${1:-}" in
    build) packages=("${build[@]}") ;;
    "") packages=("${build[@]}" "${tests[@]}") ;;
    *) echo "usage: $0 [build]" >&2; exit 2 ;;
esac

# A package whose triggers are still to run (another apt run left them) is installed.
missing=()
for p in "${packages[@]}"; do
    case "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" in
        "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") ;;
        *) missing+=("$p") ;;
    esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second build) holds a lock for a while: wait for
# it, up to ten minutes, rather than fail. apt waits for the package lock itself, not for
# those of the package lists and the download cache.
lock_wait=600
apt_get() {
    local waited=0 errors
    errors=$(mktemp)
    until $sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$errors"; do
        if ! grep -q "Could not get lock" "$errors" || [ "$waited" -ge "$lock_wait" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return 1
        fi
        [ "$waited" -eq 0 ] && echo "Waiting for the lock of another apt run..."
        sleep 5
        waited=$((waited + 5))
    done
    cat "$errors" >&2
    rm -f "$errors"
}
apt_get update -qq
apt_get install -y -qq "${missing[@]}"
