# The one harness for scripts that drive a program in a virtual X session of their own (Xvfb and
# openbox), sourced by the window tests, the fault tests and the soak. It provides:
#   xs_begin NAME             work folder $XS_DIR, the session's own environment (below), and
#                             the EXIT trap that ends what we started
#   xs_need TOOL...           fails, naming each, when a tool is not installed
#   xs_cmd CMD...             an external command, ended after $XS_CMD_TIMEOUT s (default 10)
#   xs_wait_until MS CMD...   polls CMD until it succeeds; false MS ms after its first answer
#   xs_start_server N...      an Xvfb of ours on the first free display among :N...; sets DISPLAY
#                             ($XS_SCREEN: its size, 1280x1024x24 unless set; $XS_XVFB_ARGS:
#                             more options for it); first, a failure naming any
#                             X tool of the harness that is missing
#   xs_start_wm [ARG...]      openbox on that display (ARG: e.g. --replace), waiting until it
#                             manages windows
#   xs_start_i3 CONFIG        i3 in its place, with the test's own configuration file, likewise
#   xs_launch NAME PROGRAM [ARG...]  a program run whose exit status and end time are recorded
#   xs_running / xs_wait_exit  whether a run has ended, and its exit status once it has
#   xs_window PID             the program's managed top-level window
#   xs_class_window NAME      the visible window of another client, by its class name
#   xs_activate WIN           the focus given to a window, as a click on it would
#   xs_key KEY...             keys pressed and released in the window with the focus
#   xs_title / xs_wait_field  the window's title, and waiting for one angle in it
#   xs_canvas_hash WIN        a digest of the canvas's pixels as the X server shows them
#   xs_screenshot WIN OUT     the canvas (or another part) as a picture file
#   xs_match_picture ...      which of the renderer's pictures a screenshot holds (canvas_check)
#   xs_rss PID                resident memory in kB
#   xs_kept_environment       NAME=VALUE for each variable the session keeps, NUL-ended
#   xs_session_bus ARG...     re-runs the calling script with ARG... in a session bus of its
#                             own (dbus-run-session), in the session's environment
#   xs_track PID              a process the script started itself, ended with the harness's own
# Every process started here is ended in xs_cleanup, known by its pid and start time; nothing
# else is touched (nor a process given the pid of one of ours that had ended).
#
# From xs_begin on, the script and everything it starts see nothing of the caller's session:
# of the caller's environment only the variables testing/kept_variables lists are left (no
# display, session type, session bus, accessibility bus or Qt setting of a desktop the tests
# are run from; a session bus only when xs_session_bus made it), HOME is the empty folder
# $XS_DIR/home and XDG_RUNTIME_DIR the folder $XS_DIR/runtime (mode 0700), and Python writes
# no bytecode next to the helpers it imports. x_session.py makes that environment, for every
# harness. A script sets what its programs need after xs_begin.

XS_PIDS=()
XS_KEEP=${XS_KEEP:-0}              # 1 keeps the work folder after the end
XS_CMD_TIMEOUT=${XS_CMD_TIMEOUT:-10}
XS_XVFB_ARGS=${XS_XVFB_ARGS:-}
XS_SCREEN=${XS_SCREEN:-1280x1024x24}
# The canvas is the top 640 x 480 of the 640 x 540 client area.
XS_CANVAS_GEOMETRY=640x480+0+0

now_ms() { date +%s%3N; }

. "$(dirname "${BASH_SOURCE[0]}")/../scripts/deps.sh"
xs_need() { require_tools "$@"; }

# The session's environment comes from x_session.py, the one reading of kept_variables (with
# Debian's python3: the standard library is all it needs).
XS_PYTHON=/usr/bin/python3
XS_ENVIRONMENT_TOOL="$(dirname "${BASH_SOURCE[0]}")/x_session.py"

xs_kept_environment() {
    xs_need "$XS_PYTHON"
    "$XS_PYTHON" "$XS_ENVIRONMENT_TOOL" kept
}

xs_session_bus() {
    local kept
    [ "${XS_OWN_BUS:-}" = 1 ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && return 0
    xs_need dbus-run-session
    mapfile -d '' kept < <(xs_kept_environment)
    exec env -i "${kept[@]}" XS_OWN_BUS=1 dbus-run-session -- bash "$0" "$@"
}

# The caller's variables not kept are unset, the session's own home and runtime folder made,
# and HOME, XDG_RUNTIME_DIR and the rest of the session's environment exported.
xs_own_environment() {
    local name entry entries
    xs_need "$XS_PYTHON"
    "$XS_PYTHON" "$XS_ENVIRONMENT_TOOL" environment "$XS_DIR" >"$XS_DIR/environment" ||
        { echo "x_session.py gave no session environment" >&2; exit 1; }
    mapfile -d '' entries <"$XS_DIR/environment"
    rm -f "$XS_DIR/environment"
    for name in $(compgen -e); do unset "$name" 2>/dev/null || true; done
    for entry in "${entries[@]}"; do export "$entry"; done
}

xs_begin() {
    xs_need timeout
    XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/polyhedra-$1.XXXXXX")
    xs_own_environment
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap xs_cleanup EXIT
}

xs_cmd() { timeout -k 2 "$XS_CMD_TIMEOUT" "$@"; }

# The time counts from CMD's first answer, and it is always asked at least twice: on a busy
# machine one answer (a screenshot, say) can take longer than the whole wait.
xs_wait_until() {
    local ms=$1 deadline=""
    shift
    until "$@"; do
        if [ -z "$deadline" ]; then
            deadline=$(($(now_ms) + ms))
        elif [ "$(now_ms)" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.02
    done
}

xs_alive() { kill -0 "$1" 2>/dev/null; }
xs_none_alive() {
    local pid
    for pid in "$@"; do xs_alive "$pid" && return 1; done
    return 0
}

# The start time of process $1 (clock ticks after boot), nothing when it is gone.
xs_started() {
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    read -ra fields <<<"${stat##*) }"  # the name in parentheses may hold spaces
    echo "${fields[19]}"
}

# xs_track PID: a process of ours, for xs_cleanup to end. It goes with its start time: once
# it has ended and been waited for, its pid is the kernel's to give to any new process on the
# machine, whichever user's or test's, and that one is not ours to signal.
xs_track() { XS_PIDS+=("$1:$(xs_started "$1")"); }
xs_ours() {
    local started=${1#*:}
    [ -n "$started" ] && [ "$(xs_started "${1%%:*}")" = "$started" ]
}
xs_none_ours() {
    local entry
    for entry in "$@"; do xs_ours "$entry" && return 1; done
    return 0
}

xs_cleanup() {
    local i entry
    for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
        entry=${XS_PIDS[i]}
        # A stopped process (a test's stopped server) takes the signal once continued. Either
        # may find it gone (under set -e too).
        if xs_ours "$entry"; then
            kill -TERM "${entry%%:*}" 2>/dev/null || true
            kill -CONT "${entry%%:*}" 2>/dev/null || true
        fi
    done
    if [ ${#XS_PIDS[@]} -gt 0 ]; then
        xs_wait_until 2000 xs_none_ours "${XS_PIDS[@]}"
        for entry in "${XS_PIDS[@]}"; do
            xs_ours "$entry" && { kill -KILL "${entry%%:*}" 2>/dev/null || true; }
        done
    fi
    wait 2>/dev/null
    if [ "$XS_KEEP" = 1 ]; then
        echo "logs kept in $XS_DIR"
    else
        rm -rf "$XS_DIR"
    fi
}

# True once Xvfb `$2` owns display :$1 and answers; false at once if it has ended.
xs_server_answers() {
    xs_alive "$2" || return 2
    [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")" = "$2" ] &&
        timeout 5 xdpyinfo -display ":$1" >/dev/null 2>&1
}

# Waits up to 5 s until Xvfb `$2` owns display :$1 and answers; false if it lost the display.
xs_server_up() {
    local n=$1 pid=$2 s
    local deadline=$(($(now_ms) + 5000))
    while :; do
        s=0
        xs_server_answers "$n" "$pid" || s=$?
        [ "$s" -eq 0 ] && return 0
        [ "$s" -eq 2 ] && return 1
        [ "$(now_ms)" -ge "$deadline" ] && break
        sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null
    return 1
}

# Other test runs may hold some of the displays: a busy one is passed over, and when all are
# busy, waits up to a minute for one to come free.
xs_start_server() {
    xs_need Xvfb xdpyinfo openbox wmctrl xprop xwininfo xdotool xwd md5sum
    local n pid owner deadline=$(($(now_ms) + 60000))
    while :; do
        for n in "$@"; do
            owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") || owner=""
            [ -n "$owner" ] && xs_alive "$owner" && continue
            # shellcheck disable=SC2086
            Xvfb ":$n" -screen 0 "$XS_SCREEN" -nolisten tcp -noreset $XS_XVFB_ARGS \
                >"$XS_DIR/xvfb.log" 2>&1 &
            pid=$!
            disown "$pid"  # killed on purpose by some tests: no job report for it
            if xs_server_up "$n" "$pid"; then
                XS_SERVER_PID=$pid
                xs_track "$pid"
                export DISPLAY=":$n"
                return 0
            fi
        done
        if [ "$(now_ms)" -ge "$deadline" ]; then
            echo "no free X display among $*" >&2
            return 1
        fi
        sleep 0.2
    done
}

xs_wm_check_window() { xs_cmd xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# //p'; }
xs_wm_answers() { xs_cmd wmctrl -m 2>/dev/null | grep -q "^Name: ${1:-Openbox}\$"; }
xs_wm_new() {
    local w
    w=$(xs_wm_check_window)
    [ -n "$w" ] && [ "$w" != "$1" ] && xs_wm_answers
}

# True once openbox answers as the window manager (up to 5 s).
xs_wm_ready() { xs_wait_until 5000 xs_wm_answers; }

# Starts openbox with its system-wide configuration (nothing from the home folder), passing
# ARG... on; waits until a new window manager, not one of ours it replaces, answers.
xs_start_wm() {
    local old="" args=(--sm-disable)
    [ -e /etc/xdg/openbox/rc.xml ] && args+=(--config-file /etc/xdg/openbox/rc.xml)
    # A window id of a client that has gone may be given out again, so only a running one's
    # check window tells the old manager from the new.
    [ -n "${XS_WM_PID:-}" ] && xs_alive "$XS_WM_PID" && old=$(xs_wm_check_window)
    # Its cache (a log) in a folder of its own: the session's home stays the programs' alone.
    XDG_CACHE_HOME="$XS_DIR/openbox-cache" openbox "${args[@]}" "$@" >>"$XS_DIR/openbox.log" 2>&1 &
    XS_WM_PID=$!
    disown "$XS_WM_PID"
    xs_track "$XS_WM_PID"
    xs_wait_until 5000 xs_wm_new "$old" || { echo "openbox did not start" >&2; return 1; }
}

# i3 with CONFIG and nothing else (no bar, no key bindings but those CONFIG gives); waits until
# it manages windows. It sets none of openbox's frame extents and no work area.
xs_start_i3() {
    xs_need i3
    i3 -c "$1" >>"$XS_DIR/i3.log" 2>&1 &
    XS_WM_PID=$!
    disown "$XS_WM_PID"
    xs_track "$XS_WM_PID"
    xs_wait_until 5000 xs_wm_answers i3 || { echo "i3 did not start" >&2; return 1; }
}

# Starts PROGRAM with ARG... in the background, with the default action for SIGINT restored (a
# non-interactive shell starts background jobs with it ignored), in $XS_DIR as its working
# folder so that a core dump would land there. Its stdout and stderr go to $XS_DIR/NAME.out
# and NAME.err; when it ends, its end time in ms goes to NAME.end and then its exit status to
# NAME.status. Sets XS_LAUNCHED to its pid.
xs_launch() {
    local name=$1 program d=$XS_DIR
    program=$(realpath "$2")
    shift 2
    rm -f "$d/$name".{pid,end,status,err,out}
    (
        cd "$d" || exit 1
        ulimit -c unlimited 2>/dev/null
        env --default-signal=INT,QUIT "$program" "$@" >"$d/$name.out" 2>"$d/$name.err" &
        echo $! >"$d/$name.pid.new"
        mv "$d/$name.pid.new" "$d/$name.pid"
        s=0
        wait $! || s=$?  # so under set -e as well
        now_ms >"$d/$name.end"
        echo "$s" >"$d/$name.status.new"
        mv "$d/$name.status.new" "$d/$name.status"
    ) &
    xs_track "$!"
    xs_wait_until 5000 test -s "$d/$name.pid" || { echo "$program did not start" >&2; return 1; }
    XS_LAUNCHED=$(cat "$d/$name.pid")
    xs_track "$XS_LAUNCHED"
}

xs_running() { [ ! -e "$XS_DIR/$1.status" ]; }
xs_ended() { ! xs_running "$1"; }

# Waits up to $2 ms for run $1 to end; prints its exit status, false if it is still running.
xs_wait_exit() {
    xs_wait_until "$2" xs_ended "$1" || return 1
    cat "$XS_DIR/$1.status"
}

# How an exit status reads: a status above 128 is a death by signal.
xs_describe_status() {
    if [ "$1" -gt 128 ]; then
        echo "killed by signal $(kill -l "$(($1 - 128))" 2>/dev/null || echo "$(($1 - 128))")"
    else
        echo "exit status $1"
    fi
}

# Sets XS_FOUND to the visible top-level window the window manager lists for process $1;
# status 2 once the process has gone.
xs_find_window() {
    local w
    xs_alive "$1" || return 2
    w=$(xs_cmd wmctrl -lp 2>/dev/null | awk -v p="$1" '$3 == p { print $1; exit }')
    [ -n "$w" ] && xs_cmd xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' ||
        return 1
    XS_FOUND=$((w))
}

# Prints the id of the visible top-level window that process $1 has, waiting up to 10 s;
# false at once when the process has gone.
xs_window() {
    local deadline=$(($(now_ms) + 10000)) s
    while :; do
        s=0
        xs_find_window "$1" || s=$?
        [ "$s" -eq 0 ] && { echo "$XS_FOUND"; return 0; }
        [ "$s" -eq 2 ] || [ "$(now_ms)" -ge "$deadline" ] && return 1
        sleep 0.02
    done
}

# The client area of window $1 in the root: X Y W H.
xs_client_geometry() {
    xs_cmd xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ {
        y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# True when window $1, with the frame the window manager gives it, lies on the screen. Sets
# XS_CLIENT_W and XS_CLIENT_H to its client area's size and XS_PLACE to what was measured.
xs_on_screen() {
    local x y w h l=0 r=0 t=0 b=0 sw sh extents
    read -r x y w h <<<"$(xs_client_geometry "$1")"
    extents=$(xs_cmd xprop -id "$1" _NET_FRAME_EXTENTS)
    [[ $extents == *=* ]] && read -r l r t b <<<"$(sed 's/.*= //; s/,//g' <<<"$extents")"
    read -r sw sh <<<"$(xs_cmd xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
    XS_CLIENT_W=$w XS_CLIENT_H=$h
    XS_PLACE="the window ${w}x$h+$x+$y (frame $l,$r,$t,$b) on the ${sw}x$sh screen"
    [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$sw" ] &&
        [ $((y + h + b)) -le "$sh" ]
}

xs_find_class() {
    XS_FOUND=$(xs_cmd xdotool search --onlyvisible --classname "$1" 2>/dev/null | head -1)
    [ -n "$XS_FOUND" ]
}

# Prints the id of the first visible window whose class name is $1, waiting up to 10 s.
xs_class_window() {
    xs_wait_until 10000 xs_find_class "$1" || return 1
    echo "$XS_FOUND"
}

xs_is_active() { [ "$(xs_cmd xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Gives window $1 the focus through the window manager, as a click on it would; false when
# it does not have the focus within 3 s.
xs_activate() {
    timeout -k 1 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    xs_wait_until 3000 xs_is_active "$1"
}

# The keys go, pressed and released 30 ms apart, to the window with the focus.
xs_key() { xs_cmd xdotool key --delay 30 "$@"; }

xs_title() { xs_cmd xdotool getwindowname "$1" 2>/dev/null; }

xs_title_has_field() {
    case ",$(xs_title "$1")," in *",$2:$3,"*) return 0 ;; esac
    return 1
}

# Waits up to $4 ms until the title of window $1 shows angle $2 (ax, ay or az) at value $3;
# prints the wait in ms, false on timeout.
xs_wait_field() {
    local start
    start=$(now_ms)
    xs_wait_until "$4" xs_title_has_field "$1" "$2" "$3" || return 1
    echo $(($(now_ms) - start))
}

# xwd's picture ends with the client area's rows of 32-bit pixels, so the canvas is the
# start of that tail.
xs_canvas_hash() {
    xs_cmd xwd -silent -id "$1" 2>/dev/null | tail -c $((640 * 540 * 4)) |
        head -c $((640 * 480 * 4)) | md5sum | cut -d' ' -f1
}

# xs_match_picture CANVAS_CHECK RGB AX,AY,AZ N: which of the first N pictures the program draws
# from that angle state the 640 x 480 screenshot RGB (8 bits a channel) holds, pixel for pixel,
# by canvas_check (testing/): its number (1 for the first) in XS_FRAME. Status 1 when none
# does, 2 when canvas_check failed; its verdict is in XS_MATCH either way.
xs_match_picture() {
    local status=0
    XS_MATCH=$(XS_CMD_TIMEOUT=20 xs_cmd "$1" "$2" "$3" "$4") || status=$?
    case $status in
        0) XS_FRAME=$((${XS_MATCH#picture } + 1)) ;;
        1) return 1 ;;
        *) return 2 ;;
    esac
}

# xs_screenshot WIN OUT [GEOMETRY]: the part GEOMETRY (default: the canvas) of window WIN's
# client area, 8 bits a channel, in OUT: a file name ImageMagick's convert takes, e.g.
# shot.png or rgb:shot.rgb. False when it cannot be taken.
xs_screenshot() {
    xs_need convert
    xs_cmd xwd -silent -id "$1" >"$XS_DIR/screenshot.xwd" 2>/dev/null &&
        xs_cmd convert "xwd:$XS_DIR/screenshot.xwd" -crop "${3:-$XS_CANVAS_GEOMETRY}" +repage \
            -depth 8 "$2"
}

xs_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
