#!/bin/sh
# The main job: build the pack for Linux x86 and Windows x86, then let our host
# show the catalogue and play every example scenario on each build.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

cmake --preset linux-x86 >/dev/null
cmake --build --preset linux-x86 --target tq_kWEAVE tqhost
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 --target tq_kWEAVE tqhost

linux=build/linux-x86/bin
windows=build/windows-x86/bin
echo "== Linux x86: $linux/tq_kWEAVE.sem"
"$linux/tqhost" list "$linux/tq_kWEAVE.sem"
for scenario in examples/*.run; do "$linux/tqhost" run "$linux/tq_kWEAVE.sem" "$scenario"; done

echo "== Windows x86 under Wine: $windows/tq_kWEAVE.sem"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$windows/tqhost.exe" list "$windows/tq_kWEAVE.sem"
for scenario in examples/*.run; do wine "$windows/tqhost.exe" run "$windows/tq_kWEAVE.sem" "$scenario"; done
