#!/usr/bin/env bash
# SIGTERM and SIGINT are close requests: the program draws one more picture and ends normally
# within a second, with exit status 0 and nothing on stderr. INT,INT is an impatient Ctrl+C
# pressed twice, the second while the program is already shutting down.
# Usage: signals.sh PROGRAM TERM|INT|INT,INT
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -eq 2 ] && [[ $2 =~ ^(TERM|INT|INT,INT)$ ]] || { echo "usage: $0 PROGRAM TERM|INT|INT,INT"; exit 2; }

fault_start "$1"
since=$(now_ms)
for signal in ${2//,/ }; do
    kill -"$signal" "$APP_PID" 2>/dev/null
    sleep 0.03
done
fault_expect_end "$since" 0
fault_expect_stderr_lines 0
xwininfo -id "$WIN" >/dev/null 2>&1 && fault_fail "the window is still there after the end"
echo "PASS"
