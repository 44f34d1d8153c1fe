# Helpers for scripts that drive the program in a virtual X session of their own, sourced by
# the soak and the fault tests. They provide:
#   xs_begin NAME             work folder $XS_DIR, and the EXIT trap that ends what we started
#   xs_need TOOL...           fails, naming each, when a tool is not installed
#   xs_wait_until MS CMD...   polls CMD until it succeeds; false after MS ms
#   xs_start_server N...      an Xvfb of ours on the first free display among :N...; sets DISPLAY
#                             ($XS_XVFB_ARGS: more options for it)
#   xs_start_wm               openbox on that display, waiting until it manages windows
#   xs_launch NAME PROGRAM    a program run whose exit status and end time are recorded
#   xs_running / xs_wait_exit  whether a run has ended, and its exit status once it has
#   xs_window PID             the program's managed top-level window
#   xs_title / xs_wait_field  the window's title, and waiting for one angle in it
#   xs_canvas_hash            a digest of the canvas's pixels as the X server shows them
#   xs_screenshot WIN OUT     the canvas (or another part) as a picture file
#   xs_rss PID                resident memory in kB
# Every process started here is ended by pid in xs_cleanup; nothing else is touched.

XS_PIDS=()
XS_KEEP=${XS_KEEP:-0}  # 1 keeps the work folder after the end
XS_CMD_TIMEOUT=${XS_CMD_TIMEOUT:-10}
XS_XVFB_ARGS=${XS_XVFB_ARGS:-}
# The canvas is the top 640 x 480 of the 640 x 540 client area.
XS_CANVAS_GEOMETRY=640x480+0+0

now_ms() { date +%s%3N; }

xs_need() {
    local t missing=""
    for t in "$@"; do command -v "$t" >/dev/null 2>&1 || missing="$missing $t"; done
    [ -z "$missing" ] && return 0
    echo "FAIL: missing tool(s):$missing (scripts/deps.sh installs them: ensure_packages gui)" >&2
    exit 1
}

xs_begin() {
    XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/polyhedra-$1.XXXXXX")
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap xs_cleanup EXIT
}

xs_cmd() { timeout -k 2 "$XS_CMD_TIMEOUT" "$@"; }

xs_wait_until() {
    local deadline=$(($(now_ms) + $1))
    shift
    until "$@"; do
        [ "$(now_ms)" -ge "$deadline" ] && return 1
        sleep 0.02
    done
}

xs_cleanup() {
    local i pid
    for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${XS_PIDS[i]}
        kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
    done
    sleep 0.2
    for pid in "${XS_PIDS[@]}"; do
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    if [ "$XS_KEEP" = 1 ]; then
        echo "logs kept in $XS_DIR"
    else
        rm -rf "$XS_DIR"
    fi
}

# Waits up to 5 s until Xvfb `$2` owns display :$1 and answers; false if it lost the display.
xs_server_up() {
    local n=$1 pid=$2 i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || return 1
        if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] &&
            xdpyinfo -display ":$n" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    return 1
}

# Other test runs may hold some of the displays; waits up to a minute for one to come free.
xs_start_server() {
    local n pid owner deadline=$(($(now_ms) + 60000))
    while :; do
        for n in "$@"; do
            owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") || owner=""
            [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null && continue
            # shellcheck disable=SC2086
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset $XS_XVFB_ARGS \
                >"$XS_DIR/xvfb.log" 2>&1 &
            pid=$!
            disown "$pid"  # killed on purpose by some tests: no job report for it
            if xs_server_up "$n" "$pid"; then
                XS_SERVER_PID=$pid
                XS_PIDS+=("$pid")
                export DISPLAY=":$n"
                return 0
            fi
        done
        if [ "$(now_ms)" -ge "$deadline" ]; then
            echo "no free X display among $*" >&2
            return 1
        fi
        sleep 0.5
    done
}

# True once openbox answers as the window manager (up to 5 s).
xs_wm_ready() {
    local i
    for ((i = 0; i < 100; i++)); do
        wmctrl -m 2>/dev/null | grep -q '^Name: Openbox' && return 0
        sleep 0.05
    done
    return 1
}

xs_start_wm() {
    openbox --sm-disable >>"$XS_DIR/openbox.log" 2>&1 &
    XS_WM_PID=$!
    disown "$XS_WM_PID"
    XS_PIDS+=("$XS_WM_PID")
    xs_wm_ready || { echo "openbox did not start" >&2; return 1; }
}

# Starts PROGRAM in the background, with the default action for SIGINT restored (a
# non-interactive shell starts background jobs with it ignored), in $XS_DIR as its working
# folder so that a core dump would land there. Its stderr goes to $XS_DIR/NAME.err; when it
# ends, its end time in ms goes to NAME.end and then its exit status to NAME.status. Sets
# XS_LAUNCHED to its pid.
xs_launch() {
    local name=$1 program d=$XS_DIR i
    program=$(realpath "$2")
    rm -f "$d/$name".{pid,end,status,err}
    (
        cd "$d" || exit 1
        ulimit -c unlimited 2>/dev/null
        env --default-signal=INT,QUIT "$program" >"$d/$name.out" 2>"$d/$name.err" &
        echo $! >"$d/$name.pid"
        s=0
        wait $! || s=$?  # so under set -e as well
        now_ms >"$d/$name.end"
        echo "$s" >"$d/$name.status"
    ) &
    XS_PIDS+=("$!")
    for ((i = 0; i < 200; i++)); do
        [ -s "$d/$name.pid" ] && break
        sleep 0.01
    done
    XS_LAUNCHED=$(cat "$d/$name.pid")
    XS_PIDS+=("$XS_LAUNCHED")
}

xs_running() { [ ! -e "$XS_DIR/$1.status" ]; }

# Waits up to $2 ms for run $1 to end; prints its exit status, false if it is still running.
xs_wait_exit() {
    local name=$1 deadline=$(($(now_ms) + $2))
    while xs_running "$name"; do
        [ "$(now_ms)" -ge "$deadline" ] && return 1
        sleep 0.01
    done
    cat "$XS_DIR/$name.status"
}

# How an exit status reads: a status above 128 is a death by signal.
xs_describe_status() {
    if [ "$1" -gt 128 ]; then
        echo "killed by signal $(kill -l "$(($1 - 128))" 2>/dev/null || echo "$(($1 - 128))")"
    else
        echo "exit status $1"
    fi
}

# Prints the id of the visible top-level window that process $1 has, waiting up to 10 s;
# false at once when the process has gone.
xs_window() {
    local pid=$1 i w
    for ((i = 0; i < 500; i++)); do
        kill -0 "$pid" 2>/dev/null || return 1
        w=$(wmctrl -lp 2>/dev/null | awk -v p="$pid" '$3 == p { print $1; exit }')
        if [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo $((w))
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# Gives window $1 the focus through the window manager, as a click on it would.
xs_activate() { timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1; }

xs_title() { xdotool getwindowname "$1" 2>/dev/null; }

# Waits up to $4 ms until the title of window $1 shows angle $2 (ax, ay or az) at value $3;
# prints the wait in ms, false on timeout.
xs_wait_field() {
    local win=$1 field=$2 value=$3 start deadline t
    start=$(now_ms)
    deadline=$((start + $4))
    while :; do
        case ",$(xs_title "$win")," in
        *",$field:$value,"*)
            t=$(now_ms)
            echo $((t - start))
            return 0
            ;;
        esac
        [ "$(now_ms)" -ge "$deadline" ] && return 1
        sleep 0.01
    done
}

# The canvas is the top 640 x 480 of the 640 x 540 client area: xwd's picture ends with the
# client area's rows of 32-bit pixels, so the canvas is the start of that tail.
xs_canvas_hash() {
    xwd -silent -id "$1" 2>/dev/null | tail -c $((640 * 540 * 4)) | head -c $((640 * 480 * 4)) |
        md5sum | cut -d' ' -f1
}

xs_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# xs_screenshot WIN OUT [GEOMETRY]: the part GEOMETRY (default: the canvas) of window WIN's
# client area, 8 bits a channel, in OUT: a file name ImageMagick's convert takes, e.g.
# shot.png or rgb:shot.rgb. False when it cannot be taken.
xs_screenshot() {
    xs_need convert
    xs_cmd xwd -silent -id "$1" >"$XS_DIR/screenshot.xwd" 2>/dev/null &&
        xs_cmd convert "xwd:$XS_DIR/screenshot.xwd" -crop "${3:-$XS_CANVAS_GEOMETRY}" +repage \
            -depth 8 "$2"
}
