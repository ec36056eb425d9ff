#!/bin/sh
# Builds both targets and runs every test: the Linux x86 suite natively, then
# again with sanitizers and fuzzers (clang), then the Windows build's suite
# under Wine; a Debug build of each target plays the example scenarios and
# validates its pack. Ends with CTest's summary.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

# Unoptimised code lays out functions and the stack as no release build does:
# builds the pack and the tool of a Debug preset, then plays every example
# scenario and validates the pack with that tool (the command after the preset).
check_debug_build() {
  preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  "$@" run "build/$preset/bin/tq_kWEAVE.sem" examples/*.run
  "$@" validate "build/$preset/bin/tq_kWEAVE.sem"
}

cmake --workflow --preset linux-x86
check_debug_build linux-x86-debug build/linux-x86-debug/bin/tqhost
# Valgrind's DRD watches the threads of validate's instances-at-once (four DSP
# halves at once, the GUI halves beside them) for data races in the pack or the
# host: ThreadSanitizer has no 32-bit x86 run-time. About 3 s.
valgrind --tool=drd -q --error-exitcode=1 build/linux-x86/bin/tqhost validate build/linux-x86/bin/tq_kWEAVE.sem \
  --isolate none --include '^instances-at-once$' --quick
# The same suite under clang's AddressSanitizer and UndefinedBehaviorSanitizer,
# plus a bounded run of each libFuzzer target.
cmake --workflow --preset linux-x86-sanitize

# The first Wine run creates the prefix; do it once, before tests run in parallel.
# No Wine Mono or Gecko: the tests need neither, and their installers would ask.
export WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
check_debug_build windows-x86-debug wine build/windows-x86-debug/bin/tqhost.exe
cmake --workflow --preset windows-x86
