#!/bin/sh
# Builds and runs the benchmarks on the Linux x86 build and prints the figures.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86 --target tq_bench
build/linux-x86/bin/tq_bench "$@"
