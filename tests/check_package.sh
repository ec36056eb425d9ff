#!/bin/sh
# The Windows release package: builds it with CPack, then checks its contents
# list (the pack, our host, the how-to-install text, which names each of the
# others, the module reference and the example scenarios), that the packed
# .sem and tqhost.exe lost their debug sections and are smaller than the ones
# in bin/, that the pack still exports exactly the two entry points, that both
# import only Windows system DLLs, that the pack keeps its version resource,
# and that the packed host loads the packed pack and plays every packed
# example scenario on it.
# usage: check_package.sh CPACK BUILD_DIR PACKAGE_NAME OBJDUMP SOURCE_DIR VERSION EMULATOR...
set -eu
cpack=$1 build=$2 name=$3 objdump=$4 source=$5 version=$6
shift 6
zip="$build/$name.zip"
rm -f "$zip"
(cd "$build" && "$cpack" -G ZIP --config CPackConfig.cmake >/dev/null)
[ -f "$zip" ] || { echo "no $zip"; exit 1; }

listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$( { echo "$name/tq_kWEAVE.sem"; echo "$name/tqhost.exe"; echo "$name/INSTALL.txt"
              for f in "$source"/docs/*; do echo "$name/docs/$(basename "$f")"; done
              for f in "$source"/examples/*.run "$source"/examples/scenarios.md; do
                  echo "$name/examples/$(basename "$f")"; done; } | sort)
if [ "$listed" != "$expected" ]; then
    echo "the package holds:"; echo "$listed"; echo "expected:"; echo "$expected"; exit 1
fi
echo "contents:"; echo "$listed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
packed="$work/$name/tq_kWEAVE.sem" host="$work/$name/tqhost.exe"
for file in tq_kWEAVE.sem tqhost.exe; do
    if "$objdump" -h "$work/$name/$file" | grep -q '\.debug'; then echo "the packed $file has debug sections"; exit 1; fi
    packed_size=$(wc -c < "$work/$name/$file") full_size=$(wc -c < "$build/bin/$file")
    echo "packed $file: $packed_size bytes; bin/$file: $full_size bytes"
    [ "$packed_size" -lt "$full_size" ] || { echo "the packed $file is not smaller"; exit 1; }
done
for file in docs/modules.md docs/modules.html examples/scenarios.md; do
    cmp -s "$work/$name/$file" "$source/$file" || { echo "$file differs"; exit 1; }
done
# INSTALL.txt names everything the package holds beside it.
for item in tq_kWEAVE.sem tqhost.exe docs/modules.html docs/modules.md 'examples\\' 'examples\\scenarios.md'; do
    grep -q "$item" "$work/$name/INSTALL.txt" || { echo "INSTALL.txt does not name $item"; exit 1; }
done
sh "$source/tests/check_dll_tables.sh" "$objdump" "$packed"
sh "$source/tests/check_dll_tables.sh" "$objdump" "$host" --program
# From the package's folder, as its INSTALL.txt tells a user to try it.
cd "$work/$name"
for scenario in examples/*.run; do
    "$@" ./tqhost.exe run tq_kWEAVE.sem "$scenario" >/dev/null || { echo "the packed $scenario fails"; exit 1; }
done
echo "every packed example scenario passes"
listing=$("$@" ./tqhost.exe list tq_kWEAVE.sem | tr -d '\r')  # Windows line ends
printf '%s\n' "$listing" | head -1
printf '%s\n' "$listing" | grep -q "^file version $version.0$" || { echo "no file version $version.0"; exit 1; }
modules=$("$@" "$build/bin/tqhost.exe" list "$build/bin/tq_kWEAVE.sem" | grep -c '^[0-9]')
[ "$(printf '%s\n' "$listing" | grep -c '^[0-9]')" -eq "$modules" ] || { echo "the packed .sem does not list $modules modules"; exit 1; }
