#!/usr/bin/env bash
# Installs the Debian packages that building and testing Portico need, when missing.
set -euo pipefail

# clang and its runtime libraries (libFuzzer among them) build the fuzz targets; man renders
# the installed manual page; clang-format checks the sources' form; faketime (its preload
# library) and the time zones set the clock of a visit under test. libwebsockets serves the
# web console (with OpenSSL for its TLS); the web console's tests drive Chromium, headless,
# from a python3 script, show the page in DejaVu Sans Mono and make a certificate with
# openssl. zlib's archive goes into the static program with libtelnet's, which names it.
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libvterm-dev libtelnet-dev
          zlib1g-dev
          clang libclang-rt-14-dev man-db
          clang-format
          faketime libfaketime tzdata
          libwebsockets-dev libssl-dev chromium python3 fonts-dejavu-core openssl)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
