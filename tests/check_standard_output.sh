#!/bin/sh
# "-" as an output file of tqhost: what reaches the real standard output is,
# byte for byte, what the file would hold (on Windows too, where standard
# output in text mode would add a carriage return to every line feed).
# usage: check_standard_output.sh PACK SCRATCH_DIR TQHOST...
set -eu
pack=$1 dir=$2
shift 2
rm -rf "$dir" && mkdir -p "$dir"
same() {  # same NAME VERB ARGS... : the verb once with --out FILE, once with --out -
    name=$1
    shift
    "$@" --out "$dir/file.$name" >/dev/null
    "$@" --out - >"$dir/piped.$name" 2>/dev/null
    # libsndfile stamps a float WAV's PEAK chunk with the time of writing: the
    # four bytes after the chunk's size and version may differ, no others.
    peak=$(grep -boa PEAK "$dir/file.$name" | head -n 1 | cut -d: -f1)
    [ -n "$peak" ] || peak=-100
    differing=$(cmp -l "$dir/file.$name" "$dir/piped.$name" |
                awk -v from=$((peak + 13)) -v to=$((peak + 16)) '$1 < from || $1 > to' | head -n 3) || true
    [ -z "$differing" ] || { echo "$name: standard output differs from the file (byte, octal values):"; echo "$differing"; exit 1; }
    [ "$(wc -c <"$dir/file.$name")" -eq "$(wc -c <"$dir/piped.$name")" ] || { echo "$name: lengths differ"; exit 1; }
}
same wav "$@" render "$pack" tq_4Shaping --seconds 0.1
same csv "$@" sweep "$pack" tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 5
echo "standard output holds the bytes of the files"
