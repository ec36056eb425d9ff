#!/bin/sh
# tqhost render on a terminal (a pseudo-terminal made by script(1)) shows a
# progress bar on standard error; piped, it shows nothing but the summary.
# Arguments: TQHOST PACK FOLDER.
set -eu
tool=$1 pack=$2 folder=$3
mkdir -p "$folder"
render="$tool render $pack tq_Choke3 --seconds 30 --control-out $folder/c.csv"

script -qec "$render" /dev/null > "$folder/terminal.txt"
if ! grep -q 'render: \[##############################\] 100%, 1323000 of 1323000 frames' "$folder/terminal.txt"; then
    echo "no full progress bar on a terminal:"; cat "$folder/terminal.txt"; exit 1
fi
if ! grep -q 'render: \[###############...............\] 50%, 66[0-9]* of 1323000 frames' "$folder/terminal.txt"; then
    echo "no half-way progress bar on a terminal:"; cat "$folder/terminal.txt"; exit 1
fi

$render > "$folder/piped.out" 2> "$folder/piped.err"
if [ -s "$folder/piped.err" ] || [ "$(wc -l < "$folder/piped.out")" -ne 1 ]; then
    echo "piped, expected the summary line alone:"; cat "$folder/piped.out" "$folder/piped.err"; exit 1
fi
echo "a bar on a terminal, the summary alone through a pipe"
