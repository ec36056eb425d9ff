#!/bin/sh
# The Linux pack exports only its two entry points.
set -eu
exports=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtDdBbWwVvRr]$/ {print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "getModuleProperties makeModule " ]; then
    echo "exports are '$exports', expected exactly 'getModuleProperties makeModule'"; exit 1
fi
echo "exports: $exports"
