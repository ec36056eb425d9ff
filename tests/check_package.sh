#!/bin/sh
# The Windows release package: builds it with CPack, then checks its contents
# list (the pack, the how-to-install text pointing to the HTML reference, the
# module reference), that the packed .sem lost its debug sections and is
# smaller than the one in bin/, and that it still exports exactly the two
# entry points, imports only Windows system DLLs, keeps its version resource
# and loads in our host.
# usage: check_package.sh CPACK BUILD_DIR PACKAGE_NAME OBJDUMP SOURCE_DIR VERSION TQHOST...
set -eu
cpack=$1 build=$2 name=$3 objdump=$4 source=$5 version=$6
shift 6
zip="$build/$name.zip"
rm -f "$zip"
(cd "$build" && "$cpack" -G ZIP --config CPackConfig.cmake >/dev/null)
[ -f "$zip" ] || { echo "no $zip"; exit 1; }

listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$( { echo "$name/tq_kWEAVE.sem"; echo "$name/INSTALL.txt"
              for f in "$source"/docs/*; do echo "$name/docs/$(basename "$f")"; done; } | sort)
if [ "$listed" != "$expected" ]; then
    echo "the package holds:"; echo "$listed"; echo "expected:"; echo "$expected"; exit 1
fi
echo "contents:"; echo "$listed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
packed="$work/$name/tq_kWEAVE.sem"
if "$objdump" -h "$packed" | grep -q '\.debug'; then echo "the packed .sem has debug sections"; exit 1; fi
packed_size=$(wc -c < "$packed") full_size=$(wc -c < "$build/bin/tq_kWEAVE.sem")
echo "packed .sem: $packed_size bytes; bin/tq_kWEAVE.sem: $full_size bytes"
[ "$packed_size" -lt "$full_size" ] || { echo "the packed .sem is not smaller"; exit 1; }
for page in modules.md modules.html; do
    cmp -s "$work/$name/docs/$page" "$source/docs/$page" || { echo "docs/$page differs"; exit 1; }
done
grep -q "docs/modules.html" "$work/$name/INSTALL.txt" || { echo "INSTALL.txt does not point to docs/modules.html"; exit 1; }
sh "$source/tests/check_dll_tables.sh" "$objdump" "$packed"
listing=$("$@" list "$packed" | tr -d '\r')  # Windows line ends
printf '%s\n' "$listing" | head -1
printf '%s\n' "$listing" | grep -q "^file version $version.0$" || { echo "no file version $version.0"; exit 1; }
modules=$("$@" list "$build/bin/tq_kWEAVE.sem" | grep -c '^[0-9]')
[ "$(printf '%s\n' "$listing" | grep -c '^[0-9]')" -eq "$modules" ] || { echo "the packed .sem does not list $modules modules"; exit 1; }
