#!/usr/bin/env bash
# The X server goes away under the running program, killed outright (KILL) or shut down in
# order (TERM): the program must end within a second with exit status 1 and one line on
# stderr (that the display was lost), as a failed start-up does, and neither hang nor crash.
# Usage: x_server_gone.sh PROGRAM KILL|TERM
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -eq 2 ] && [[ $2 =~ ^(KILL|TERM)$ ]] || { echo "usage: $0 PROGRAM KILL|TERM"; exit 2; }

fault_start "$1"
since=$(now_ms)
kill -"$2" "$XS_SERVER_PID"
fault_expect_end "$since" 1
fault_expect_stderr_lines 1 "polyhedra: lost the connection to the display"
echo "stderr: $(cat "$XS_DIR/app.err")"
echo "PASS"
