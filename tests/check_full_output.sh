#!/bin/sh
# tqhost with standard output on a full device: exit status 2 and one line
# on standard error saying so. Usage: check_full_output.sh TQHOST PACK
tool=$1
pack=$2
message=$("$tool" list "$pack" 2>&1 >/dev/full)
status=$?
if [ "$status" -ne 2 ]; then
    echo "tqhost list > /dev/full: exit status $status, expected 2"
    exit 1
fi
if [ "$message" != "tqhost: cannot write to standard output: No space left on device" ]; then
    echo "tqhost list > /dev/full: unexpected message: $message"
    exit 1
fi
echo "tqhost list > /dev/full: exit status 2, \"$message\""
