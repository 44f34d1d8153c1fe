# What every fault test shares, sourced: a virtual X session on one of the displays kept for
# these tests, openbox, the program running in it, and the checks on how a run ended.

. "$(dirname "${BASH_SOURCE[0]}")/../../testing/x_session.sh"

# Every time bound of the fault tests, times FAULT_TIME_SCALE (the sanitized build's tests set 3:
# its program runs two to three times slower, most of all while it starts).
FAULT_TIME_SCALE=${FAULT_TIME_SCALE:-1}
[[ $FAULT_TIME_SCALE =~ ^[1-9][0-9]*$ ]] || { echo "FAULT_TIME_SCALE must be a whole number"; exit 2; }
END_LIMIT_MS=$((1000 * FAULT_TIME_SCALE))  # the program must be gone this soon after the fault
# The fault tests' displays: two of them run at once in a suite (tests/faults/CMakeLists.txt),
# and CI runs three suites side by side.
FAULT_DISPLAYS="101 102 103 131 132 133"

# Prints what the program and the session left, then fails the test.
fault_fail() {
    echo "FAIL: $*"
    local f
    for f in "$XS_DIR"/*.err "$XS_DIR"/openbox.log "$XS_DIR"/xvfb.log; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):"; head -c 2000 "$f"; }
    done
    exit 1
}

# fault_start PROGRAM: the session and the program's run "app", with its window in $WIN and
# its pid in $APP_PID, a few pictures into its life.
fault_start() {
    [ -x "$1" ] || { echo "no program at $1"; exit 2; }
    xs_begin fault
    xs_start_server $FAULT_DISPLAYS || fault_fail "no X display for the test"
    xs_start_wm || fault_fail "openbox did not start"
    xs_launch app "$1"
    APP_PID=$XS_LAUNCHED
    WIN=$(xs_window "$APP_PID") || fault_fail "the program shows no window within 10 s"
    xs_activate "$WIN" || fault_fail "the window manager does not give the window the focus"
    fault_expect_animates
    xs_running app || fault_fail "the program ended by itself"
}

# fault_expect_end SINCE_MS STATUS: the run ends within END_LIMIT_MS of SINCE_MS (waiting up
# to 5 s to tell a late end from a hang) with exit status STATUS.
fault_expect_end() {
    local since=$1 want=$2 status took
    status=$(xs_wait_exit app 5000) ||
        fault_fail "the program still runs 5 s after the fault (a hang)"
    took=$(($(cat "$XS_DIR/app.end") - since))
    echo "ended after $took ms with $(xs_describe_status "$status")"
    [ "$status" -eq "$want" ] ||
        fault_fail "$(xs_describe_status "$status"), expected exit status $want"
    [ "$took" -le "$END_LIMIT_MS" ] ||
        fault_fail "the program took $took ms to end (limit $END_LIMIT_MS ms)"
    compgen -G "$XS_DIR/core*" >/dev/null && fault_fail "the program left a core dump"
    return 0
}

# fault_expect_stderr_lines N [TEXT]: the run wrote exactly N lines on stderr, each
# "polyhedra: ...", and stdout is empty; with TEXT, the one line is exactly that.
fault_expect_stderr_lines() {
    local err=$XS_DIR/app.err lines
    lines=$(awk 'END { print NR }' "$err")  # counts a last line without its newline too
    [ "$lines" -eq "$1" ] ||
        fault_fail "expected $1 line(s) on stderr, got $lines: $(head -c 1000 "$err")"
    ! grep -qv '^polyhedra: ' "$err" ||
        fault_fail "a stderr line does not start with \"polyhedra: \": $(head -c 1000 "$err")"
    [ $# -lt 2 ] || [ "$(cat "$err")" = "$2" ] ||
        fault_fail "stderr says \"$(head -c 1000 "$err")\", expected \"$2\""
    [ ! -s "$XS_DIR/app.out" ] || fault_fail "the program wrote on stdout: $(head -c 500 "$XS_DIR/app.out")"
}

# fault_expect_follows: the focused slider 1 of $WIN answers Home and End with title changes.
fault_expect_follows() {
    xs_activate "$WIN" || fault_fail "the window manager does not give the window the focus"
    xs_cmd xdotool mousemove --window "$WIN" 320 490 click 1 key Home
    xs_wait_field "$WIN" ax 0 3000 >/dev/null ||
        fault_fail "the title did not show ax:0 after Home on slider 1: \"$(xs_title "$WIN")\""
    xs_key End
    xs_wait_field "$WIN" ax 360 3000 >/dev/null ||
        fault_fail "the title did not show ax:360 after End on slider 1: \"$(xs_title "$WIN")\""
}

# True once the canvas of $WIN shows another picture than at the first call since
# fault_canvas_reset.
fault_canvas_changes() {
    local now
    now=$(xs_canvas_hash "$WIN")
    [ -n "$now" ] || return 1
    [ -n "${FAULT_CANVAS:-}" ] || FAULT_CANVAS=$now
    [ "$now" != "$FAULT_CANVAS" ]
}
fault_canvas_reset() { FAULT_CANVAS=""; }

# fault_expect_animates: the canvas shows a new picture within 3 s of the first look at it (the
# program draws twenty a second; a frozen canvas never changes).
fault_expect_animates() {
    fault_canvas_reset
    xs_wait_until 3000 fault_canvas_changes || fault_fail "the canvas did not change in 3 s"
}
