#!/usr/bin/env bash
# The window manager goes away and comes back under the running program: openbox restarting
# itself in place (restart), a new one taking over from it (replace), or ending (TERM) or dying
# (KILL) and a new one starting after a moment without any. The program must keep running, keep animating, answer a slider key with
# a title change, and still end normally on a close request.
# Usage: wm_restart.sh PROGRAM restart|replace|TERM|KILL
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -eq 2 ] && [[ $2 =~ ^(restart|replace|TERM|KILL)$ ]] || {
    echo "usage: $0 PROGRAM restart|replace|TERM|KILL"
    exit 2
}

fault_start "$1"
fault_expect_follows
case $2 in
restart)
    xs_cmd openbox --restart
    # The old process answers until it has re-executed itself, and nothing marks the moment.
    sleep 0.5
    ;;
replace)
    old_wm=$XS_WM_PID
    xs_start_wm --replace || fault_fail "openbox --replace did not take over"
    xs_wait_until 5000 xs_none_alive "$old_wm" || fault_fail "the replaced openbox still runs"
    ;;
*)
    kill -"$2" "$XS_WM_PID"
    xs_wait_until 2000 xs_none_alive "$XS_WM_PID" || fault_fail "openbox did not end on $2"
    sleep 0.5  # a while with no window manager at all
    xs_running app || fault_fail "the program ended when the window manager went away"
    xs_start_wm || fault_fail "openbox did not start again"
    ;;
esac
xs_wm_ready || fault_fail "openbox does not answer after the restart"
xs_window "$APP_PID" >/dev/null || fault_fail "the new window manager does not manage the window"
xs_running app || fault_fail "the program ended when the window manager restarted"
fault_expect_animates
fault_expect_follows  # the title stood at ax:360, so Home must change it
xs_cmd wmctrl -i -c "$WIN"
fault_expect_end "$(now_ms)" 0
fault_expect_stderr_lines 0
echo "PASS"
