#!/bin/sh
# The main job: build the pack for Linux x86 and Windows x86, then let our host
# show the catalogue, play every example scenario and validate the whole pack
# on each build, and show what modules do: the module reference and a
# sweep of the shaper's curve (Linux), a render of the pulse generator (Wine).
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
"$linux/tqhost" validate "$linux/tq_kWEAVE.sem" --strict
"$linux/tqhost" doc "$linux/tq_kWEAVE.sem" --out build/linux-x86/docs --examples examples
"$linux/tqhost" sweep "$linux/tq_kWEAVE.sem" tq_4Shaping --pin INPUT --from -7 --to 1 --steps 9 \
  --set Y2=-40 --set Y3=-25 --set Y4=-12 --set Y5=-3 --curve --out build/linux-x86/shaper_curve.svg
cat build/linux-x86/shaper_curve.csv

echo "== Windows x86 under Wine: $windows/tq_kWEAVE.sem"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$windows/tqhost.exe" list "$windows/tq_kWEAVE.sem"
for scenario in examples/*.run; do wine "$windows/tqhost.exe" run "$windows/tq_kWEAVE.sem" "$scenario"; done
wine "$windows/tqhost.exe" validate "$windows/tq_kWEAVE.sem" --strict
wine "$windows/tqhost.exe" render "$windows/tq_kWEAVE.sem" tq_Choke3 --seconds 13 --control-out build/windows-x86/pulse.csv
cat build/windows-x86/pulse.csv
