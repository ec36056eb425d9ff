#!/bin/sh
# Installs, on Debian 12, whatever the build and the tests need and is missing:
# the 32-bit g++ (multilib), the MinGW-w64 cross-compiler, Wine with its 32-bit
# half (i386 multiarch), the 32-bit Google Benchmark and libsndfile, clang with its
# run-times (32-bit sanitizers and libFuzzer; it uses multilib's 32-bit libstdc++),
# the header-only CLI11 and nlohmann-json, Chromium (the test of the HTML
# module reference loads it in a headless browser) and Valgrind (its DRD
# watches the threads of validate's instances-at-once).
# It prints one line per step; the package manager's own output goes to a log.
set -eu

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

packages="cmake g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest
          libbenchmark-dev:i386 libsndfile1-dev:i386 wine wine32:i386 clang libclang-rt-14-dev
          libcli11-dev nlohmann-json3-dev chromium valgrind"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=""
for p in $packages; do installed "$p" || missing="$missing $p"; done
[ -z "$missing" ] && exit 0

log="$(cd "$(dirname "$0")/.." && pwd)/build/install-deps.log"
mkdir -p "$(dirname "$log")"
: > "$log"
echo "installing:$missing (the package manager writes to $log)"

# Runs one step with its output in the log; on failure shows the log's end.
step() {
    echo "  $1"
    shift
    if ! "$@" >>"$log" 2>&1; then
        echo "failed: $*; the end of $log:"
        tail -n 20 "$log"
        exit 1
    fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding the i386 architecture" $SUDO dpkg --add-architecture i386
fi
step "updating the package lists" $SUDO apt-get update
# shellcheck disable=SC2086
step "installing the packages" $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
echo "installed:$missing"
