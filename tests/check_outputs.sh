#!/bin/sh
# tqhost's output files as a user meets them: a device stays a device, a run
# interrupted by SIGINT or SIGTERM leaves no staging file and every older
# file as it was (exit status 130), and a write that fails says which file
# and why in one line, with no success line before it.
# usage: check_outputs.sh PACK SCRATCH_DIR TQHOST...   (TQHOST... may start with an emulator)
set -u
pack=$1 dir=$2
shift 2
rm -rf "$dir" && mkdir -p "$dir"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
emulated=$([ $# -gt 1 ] && echo yes || echo no)

# expect_line NAME STATUS WANTED_STATUS FILE PREFIX: FILE holds one line, PREFIX and a reason.
expect_line() {
    [ "$2" -eq "$3" ] || fail "$1: exit status $2, expected $3"
    lines=$(wc -l <"$4")
    line=$(cat "$4")
    [ "$lines" -eq 1 ] || fail "$1: $lines lines on standard error, expected one: $line"
    case "$line" in
        "$5"?*) ;;
        *) fail "$1: \"$line\" is not \"$5\" and a reason" ;;
    esac
}
no_staging_left() {
    left=$(ls -A "$dir" | grep '\.partial$')
    [ -z "$left" ] || fail "$1: staging files left: $left"
}

# Devices, here a null and a full device of their own, so that a fault never
# touches the system's: written into as they are, never replaced.
if mknod "$dir/null" c 1 3 2>/dev/null && mknod "$dir/full" c 1 7 2>/dev/null; then
    null=$dir/null full=$dir/full
elif [ "$(id -u)" -ne 0 ]; then
    null=/dev/null full=/dev/full  # not root: nothing here can replace them
else
    null= full=
    echo "note: no device nodes can be made here; the device cases are left out"
fi
if [ -n "$null" ]; then
    for run in "render $pack tq_4Shaping --seconds 0.1 --out $null" \
               "render $pack tq_Choke3 --seconds 1 --control-out $null" \
               "sweep $pack tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 3 --out $null"; do
        # shellcheck disable=SC2086
        "$@" $run >"$dir/out" 2>"$dir/err" || fail "$run: exit status $?: $(cat "$dir/err")"
        [ -c "$null" ] || fail "$run: $null is no longer a character device"
    done
    for run in "sweep $pack tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 3 --out $full" \
               "render $pack tq_4Shaping --seconds 0.1 --out $full"; do
        # shellcheck disable=SC2086
        "$@" $run >"$dir/out" 2>"$dir/err"
        expect_line "$run" $? 2 "$dir/err" "tqhost: cannot write $full: "
        [ -c "$full" ] || fail "$run: $full is no longer a character device"
    done
fi

# A symbolic link stays a link; what it points to gets the content (the
# Windows tool under Wine sees the link as the system's own).
mkdir "$dir/real"
echo older >"$dir/real/s.csv"
ln -s real/s.csv "$dir/link.csv"
for run in "render $pack tq_Choke3 --seconds 1 --control-out $dir/link.csv" \
           "sweep $pack tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 2 --out $dir/link.csv"; do
    echo older >"$dir/real/s.csv"
    # shellcheck disable=SC2086
    "$@" $run >/dev/null 2>"$dir/err" || fail "$run: $(cat "$dir/err")"
    [ -L "$dir/link.csv" ] || fail "$run: the link was replaced"
    [ "$(cat "$dir/real/s.csv")" != older ] || fail "$run: the file it points to was not written"
done
rm -rf "$dir/real" "$dir/link.csv"

# Interrupted while the outputs are being written (a long render; a
# validation with its JUnit file open).
wait_for_staging() {
    for _ in $(seq 200); do
        ls -A "$dir" | grep -q '\.partial$' && return 0
        sleep 0.05
    done
    return 1
}
signals="INT TERM"
[ "$emulated" = yes ] && signals=INT  # Wine turns SIGINT into a console break; SIGTERM has no Windows meaning
for signal in $signals; do
    echo older >"$dir/out.wav"
    echo older >"$dir/c.csv"
    # A background job of a shell ignores SIGINT unless told otherwise.
    env --default-signal=INT "$@" render "$pack" tq_4Shaping --seconds 86400 --samplerate 2000 --format pcm16 --out "$dir/out.wav" \
        --control-out "$dir/c.csv" >/dev/null 2>&1 &
    pid=$!
    wait_for_staging || fail "render: no staging file seen"
    kill -"$signal" $pid
    wait $pid
    status=$?
    [ $status -eq 130 ] || fail "render stopped by SIG$signal: exit status $status, expected 130"
    no_staging_left "render stopped by SIG$signal"
    [ "$(cat "$dir/out.wav") $(cat "$dir/c.csv")" = "older older" ] || fail "render stopped by SIG$signal: an older file changed"
done
rm -f "$dir/out.wav" "$dir/c.csv"
echo older >"$dir/j.xml"
env --default-signal=INT "$@" validate "$pack" --jobs 1 --junit "$dir/j.xml" >/dev/null 2>&1 &
pid=$!
wait_for_staging || fail "validate: no staging file seen"
kill -INT $pid
wait $pid
status=$?
[ $status -eq 130 ] || fail "validate stopped by SIGINT: exit status $status, expected 130"
no_staging_left "validate stopped by SIGINT"
[ "$(cat "$dir/j.xml")" = older ] || fail "validate stopped by SIGINT: the older JUnit file changed"
rm -f "$dir/j.xml"

# A file that cannot be written for want of room (a file size limit stands
# in for a full disk, for root too): the older file stays, one line says why.
trap '' XFSZ
echo older >"$dir/big.csv"
(ulimit -f 1 && "$@" sweep "$pack" tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 300 --out "$dir/big.svg" \
    >"$dir/out" 2>"$dir/err")
expect_line "sweep into a full disk" $? 2 "$dir/err" "tqhost: cannot write $dir/big.csv: "
[ "$(cat "$dir/big.csv")" = older ] || fail "sweep into a full disk: the older CSV changed"
[ ! -e "$dir/big.svg" ] || fail "sweep into a full disk: the SVG was put in place without its CSV"
no_staging_left "sweep into a full disk"

{
    echo "dsp tq_DSPFloatScaler"
    echo "open"
    echo "set INPUT 0.333333"
    echo "status INPUT one-shot"
    echo "process 64"
    for _ in $(seq 50); do echo "expect OUTPUT ?"; done
} >"$dir/g.run"
cp "$dir/g.run" "$dir/g.before"
(ulimit -f 2 && "$@" run --record "$pack" "$dir/g.run" >"$dir/out" 2>"$dir/err")
expect_line "run --record into a full disk" $? 2 "$dir/err" "tqhost: cannot write $dir/g.run: "
[ ! -s "$dir/out" ] || fail "run --record into a full disk said: $(cat "$dir/out")"
cmp -s "$dir/g.run" "$dir/g.before" || fail "run --record into a full disk: the scenario changed"
no_staging_left "run --record into a full disk"
"$@" run --record "$pack" "$dir/g.run" >"$dir/out" 2>"$dir/err" || fail "run --record: $(cat "$dir/err")"
grep -q "recorded 50 expectations" "$dir/out" || fail "run --record said: $(cat "$dir/out")"

# A failed write of standard output is said once.
for run in "sweep $pack tq_DSPFloatScaler --pin INPUT --from 0 --to 1 --steps 3 --out -" \
           "render $pack tq_Choke3 --seconds 1 --control-out -"; do
    # shellcheck disable=SC2086
    "$@" $run >/dev/full 2>"$dir/err"
    expect_line "$run > /dev/full" $? 2 "$dir/err" "tqhost: cannot write to standard output: "
done

[ $failures -eq 0 ] && echo "devices, interrupts and failed writes: every older file kept, every failure said once with its reason"
exit $((failures > 0))
