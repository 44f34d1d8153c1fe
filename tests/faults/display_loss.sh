#!/usr/bin/env bash
# The X server killed at RUNS points of the program's start-up, 0 to 60 ms after the launch in
# steps of 10 ms round and round (before the program connects, while it checks the screen,
# while Qt starts): every run must end within a second of the kill with exit status 1 and one
# line, that the display was lost or could not be opened; no signal death, no core. Then three
# runs more, the kill at a second, in strace, which holds each of the program's socket writes
# back 150 ms after its poll found the connection open: a write then meets the closed
# connection, the moment that Xlib and Qt's xcb plugin, which write without MSG_NOSIGNAL, meet
# by chance once in a few hundred runs (held back, in nearly every run).
# Usage: display_loss.sh PROGRAM [RUNS]
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -ge 1 ] && [[ ${2:-60} =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 PROGRAM [RUNS]"; exit 2; }
program=$1 runs=${2:-60}
[ -x "$program" ] || { echo "no program at $program"; exit 2; }

xs_begin display-loss
xs_need strace
declare -A seen
for ((run = 0; run < runs + 3; run++)); do
    xs_start_server $FAULT_DISPLAYS || fault_fail "no X display for the test"
    if [ "$run" -lt "$runs" ]; then
        delay=$(((run % 7) * 10))
        xs_launch app "$program"
    else
        delay=1000
        xs_launch app "$(command -v strace)" -f -qq -o /dev/null -e trace=writev,sendmsg \
            -e inject=writev,sendmsg:delay_enter=150000 "$program"
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    since=$(now_ms)
    kill -KILL "$XS_SERVER_PID"
    status=$(xs_wait_exit app 5000) || fault_fail "run $run (kill at $delay ms): still running 5 s after"
    took=$(($(cat "$XS_DIR/app.end") - since))
    line=$(cat "$XS_DIR/app.err")
    seen["$(xs_describe_status "$status"): $line"]+=x
    [ "$status" -eq 1 ] ||
        fault_fail "run $run (kill at $delay ms): $(xs_describe_status "$status"): $(head -c 300 "$XS_DIR/app.err")"
    case $line in
    "polyhedra: lost the connection to the display" | "polyhedra: cannot open the display") ;;
    *) fault_fail "run $run (kill at $delay ms): stderr is \"$(head -c 500 "$XS_DIR/app.err")\"" ;;
    esac
    [ "$took" -le "$END_LIMIT_MS" ] ||
        fault_fail "run $run (kill at $delay ms): ended $took ms after the kill (limit $END_LIMIT_MS ms)"
    compgen -G "$XS_DIR/core*" >/dev/null && fault_fail "run $run left a core dump"
done
for outcome in "${!seen[@]}"; do echo "${#seen[$outcome]} x $outcome"; done
echo "PASS"
