#!/usr/bin/env bash
# While openbox restarts, the X focus falls to PointerRoot for a moment: a key pressed then goes
# to the window under the pointer. With the pointer over the canvas, a slider key pressed in
# that moment must still reach the focused slider and change the title. TRIES restarts, each key
# sent by KEYTOOL (polyhedra-pointer-root-key) as soon as the focus is PointerRoot; a try whose
# key the server delivered to no window of the program (a grab or the focus changed first) is
# made again, up to TRIES times.
# Usage: wm_restart_pointer_root.sh PROGRAM KEYTOOL [TRIES]
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -ge 2 ] && [ -x "$2" ] && [[ ${3:-30} =~ ^[1-9][0-9]*$ ]] || {
    echo "usage: $0 PROGRAM KEYTOOL [TRIES]"
    exit 2
}
keytool=$2 tries=${3:-30}

fault_start "$1"
fault_expect_follows  # slider 1 has the focus, the title shows ax:360
value=360 missed=0
for ((try = 1; try <= tries; try++)); do
    xs_activate "$WIN" || fault_fail "try $try: the window manager does not give the window the focus"
    xdotool mousemove --window "$WIN" 320 240
    if [ "$value" = 360 ]; then key=Home next=0; else key=End next=360; fi
    at=$(timeout 10 "$keytool" "$WIN" "$key" 3000 -- openbox --restart)
    case $? in
    0) value=$next ;;
    4) ;;  # the key went elsewhere: this try did not reach the moment
    3) fault_fail "try $try: the focus never fell to PointerRoot during the restart" ;;
    *) fault_fail "try $try: $keytool failed" ;;
    esac
    if [ "$value" != "$next" ]; then
        missed=$((missed + 1))
        [ "$missed" -le "$tries" ] || fault_fail "$missed keys went elsewhere than the window"
        try=$((try - 1))
    else
        xs_wait_field "$WIN" ax "$value" 3000 >/dev/null ||
            fault_fail "try $try: $key, delivered to the window $at into the restart, was lost:" \
                "the title shows \"$(xs_title "$WIN")\", not ax:$value"
    fi
    xs_wm_ready || fault_fail "try $try: openbox does not answer after the restart"
    xs_window "$APP_PID" >/dev/null || fault_fail "try $try: the window is not managed again"
    xs_running app || fault_fail "try $try: the program ended"
done
echo "$tries keys delivered while the focus was PointerRoot, none lost ($missed went elsewhere)"
fault_expect_animates
wmctrl -i -c "$WIN"
fault_expect_end "$(now_ms)" 0
fault_expect_stderr_lines 0
echo "PASS"
