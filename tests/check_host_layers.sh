#!/bin/sh
# Each folder of host/ is a layer: its files include only headers of its own
# folder and of the layers its CMake library links (the BELOW list in the
# folder's CMakeLists.txt), so no layer reaches up or sideways.
set -eu
host="$1/host"
status=0
for dir in "$host"/*/; do
    layer=$(basename "$dir")
    below=$(sed -n 's/.*BELOW\(.*\))$/\1/p; s/.*BELOW\(.*\)$/\1/p' "$dir/CMakeLists.txt" | sed 's/tq_host_//g')
    for file in "$dir"*.h "$dir"*.cpp; do
        [ -e "$file" ] || continue
        for used in $(sed -n 's|^#include "host/\([a-z_]*\)/.*|\1|p' "$file" | sort -u); do
            case " $layer $below " in
                *" $used "*) ;;
                *) echo "host/$layer/$(basename "$file") includes host/$used/, which is not below $layer"; status=1 ;;
            esac
        done
    done
done
[ $status -eq 0 ] && echo "every host layer includes only itself and the layers below it"
exit $status
