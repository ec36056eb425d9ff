#!/bin/sh
# Installs, on Debian 12, whatever the build and the tests need and is missing:
# the 32-bit g++ (multilib), the MinGW-w64 cross-compiler, Wine with its 32-bit
# half (i386 multiarch), the 32-bit Google Benchmark and libsndfile, and clang with its
# run-times (32-bit sanitizers and libFuzzer; it uses multilib's 32-bit libstdc++).
set -eu

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

packages="cmake g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest
          libbenchmark-dev:i386 libsndfile1-dev:i386 wine wine32:i386 clang libclang-rt-14-dev"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=""
for p in $packages; do installed "$p" || missing="$missing $p"; done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
