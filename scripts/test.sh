#!/bin/sh
# Builds both targets and runs every test: the Linux x86 suite natively, then
# again with sanitizers and fuzzers (clang), then the Windows build's suite
# under Wine. Ends with CTest's summary.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

cmake --workflow --preset linux-x86
# The same suite under clang's AddressSanitizer and UndefinedBehaviorSanitizer,
# plus a bounded run of each libFuzzer target.
cmake --workflow --preset linux-x86-sanitize

# The first Wine run creates the prefix; do it once, before tests run in parallel.
# No Wine Mono or Gecko: the tests need neither, and their installers would ask.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
cmake --workflow --preset windows-x86
