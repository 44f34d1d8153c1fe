#!/usr/bin/env bash
# The X server killed at RUNS points of the program's start-up, 0 to 60 ms after the launch in
# steps of 10 ms round and round (before the program connects, while it checks the screen,
# while Qt starts): every run must end within a second of the kill with exit status 1 and one
# line, that the display was lost or could not be opened; no signal death, no core.
# Usage: display_loss.sh PROGRAM [RUNS]
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -ge 1 ] && [[ ${2:-60} =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 PROGRAM [RUNS]"; exit 2; }
program=$1 runs=${2:-60}
[ -x "$program" ] || { echo "no program at $program"; exit 2; }

xs_begin display-loss
declare -A seen
for ((run = 0; run < runs; run++)); do
    xs_start_server 101 102 103 || fault_fail "no X display for the test"
    delay=$(((run % 7) * 10))
    xs_launch app "$program"
    sleep "$(printf '0.%03d' "$delay")"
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
