#!/bin/sh
# The Windows pack exports exactly its two entry points and imports only
# Windows system DLLs, so it can be dropped alone into a module folder. With
# --program, FILE is a program that must run alone: only its imports count.
# usage: check_dll_tables.sh OBJDUMP FILE [--program]
set -eu
objdump=$1 pack=$2 kind=${3:-pack}
dump=$("$objdump" -p "$pack")

exports=""
if [ "$kind" != --program ]; then
    exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
              sed -n 's/^[[:space:]]*\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p' | sort | tr '\n' ' ')
    if [ "$exports" != "getModuleProperties makeModule " ]; then
        echo "exports are '$exports', expected exactly 'getModuleProperties makeModule'"; exit 1
    fi
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $imports)"
for dll in $imports; do
    case "$dll" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|version.dll|api-ms-win-*.dll) ;;
    *) echo "imports $dll, which is not a Windows system DLL"; exit 1 ;;
    esac
done
[ -z "$exports" ] || echo "exports: $exports"
