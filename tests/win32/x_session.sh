# Sourced by the window tests: a virtual X server with a window manager, and Windows programs
# run under wine on it. The caller sets `work` (a scratch directory), `wine_run` (cmake's
# wine-run.sh) and `prefix` (the wine prefix), and calls stop_x on exit.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_x NUMBER WM [XVFB OPTION]...: Xvfb on :NUMBER, with openbox when WM is "openbox" (else
# none: windows then stay exactly where their programs put them), the pointer in a corner.
start_x() {
    local n=$1 wm=$2
    shift 2
    Xvfb ":$n" -nolisten tcp -noreset "$@" >"$work/xvfb-$n.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb :$n did not start (display in use?)"
        sleep 0.05
    done
    xdotool mousemove 0 0
    [ "$wm" = openbox ] || return 0
    openbox --sm-disable >"$work/openbox-$n.log" 2>&1 &
    wm_pid=$!
    for i in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    fail "openbox did not start"
}

# Ends the program if it still runs, waits for the wine session on this display to go (the
# next display needs a wine server of its own), then stops the X server.
stop_x() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    app_pid="" wm_pid="" xvfb_pid=""
    return 0
}

# run_windows PROGRAM [ARG]...: starts it under wine in the background; sets app_pid.
run_windows() {
    "$wine_run" "$prefix" "$@" 2>"$work/stderr.txt" &
    app_pid=$!
}

# wait_exit SECONDS: waits for the program to end; sets status, fails after SECONDS.
wait_exit() {
    local i
    for i in $(seq $(($1 * 10))); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid" && status=0 || status=$?
            app_pid=""
            return 0
        fi
        sleep 0.1
    done
    kill "$app_pid" 2>/dev/null
    fail "the program did not end within $1 s"
}

# For failure messages: whether the program still runs, else what it said.
program_state() {
    if kill -0 "$app_pid" 2>/dev/null; then
        echo "the program still runs"
    else
        echo "the program has ended, saying: $(head -c 500 "$work/stderr.txt")"
    fi
}
