#!/usr/bin/env bash
# End-to-end tests of the program in a real window: a virtual X server of the test's own
# (Xvfb, without GLX), the openbox window manager, and xdotool acting as the user.
#
# Usage: gui_test.sh CASE PROGRAM CANVAS_CHECK
#   CASE     window      caption, client size, centring, fixed size, keys and mouse -> titles,
#                        pictures equal to the renderer's, the close request and Alt+F4 -> exit 0
#            escape      Escape held while another window has the focus -> exit 0
#            faults      SIGTERM and SIGINT -> exit 0; a window manager restart -> still
#                        running and answering keys; the X server killed -> exit 1 within
#                        a second, with one line on stderr
#            no-display  no display to connect to -> no window, exit 1, one line on stderr
#   PROGRAM  the program; CANVAS_CHECK  the screenshot matcher (testing/) from the same build
# Exit status: 0 passed, 1 failed, 77 a tool is missing (outside CI).
set -uo pipefail

CASE=${1:?case}
APP=${2:?program}
CANVAS_CHECK=${3:?canvas_check}
CAPTION='Icosahedron+Dodecahedron'
DISPLAYS="91 92 93 94"  # this suite's share of display numbers
MAX_FRAMES=300          # the most pictures after a known state a screenshot is compared with
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=convert

WORK=$(mktemp -d "${TMPDIR:-/tmp}/polyhedra-gui.XXXXXX")
# Without a runtime directory from the session the program must still say nothing.
unset XDG_RUNTIME_DIR
XVFB_PID="" WM_PID="" OTHER_PID=""

cleanup() {
    [ -n "${RUN_DIR:-}" ] && [ -s "$RUN_DIR/pid" ] && kill -KILL "$(cat "$RUN_DIR/pid")" 2>/dev/null
    local p
    for p in $OTHER_PID $WM_PID $XVFB_PID; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
later_than() { [ "$(now_ms)" -gt "$1" ]; }

fail() {
    echo "FAIL [$CASE]: $*"
    local f
    for f in "$WORK"/*/err "$WORK"/openbox.log "$WORK"/xvfb.log; do
        [ -s "$f" ] && { echo "--- ${f#"$WORK"/}:"; head -c 2000 "$f"; echo; }
    done
    exit 1
}

ok() { echo "ok [$CASE]: $*"; }

# Polls COMMAND every 20 ms until it succeeds or TIMEOUT_MS has passed.
wait_until() {
    local timeout=$1 deadline
    shift
    deadline=$(($(now_ms) + timeout))
    until "$@"; do
        [ "$(now_ms)" -ge "$deadline" ] && return 1
        sleep 0.02
    done
}

need_tools() {
    local t missing=""
    for t in "$@"; do command -v "$t" >/dev/null || missing="$missing $t"; done
    [ -z "$missing" ] && return 0
    echo "missing tools:$missing (scripts/deps.sh group gui installs them)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
}

# --- the X session ---------------------------------------------------------------------------

xvfb_ready() { [ -s "$WORK/displayfd" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; }

# Starts Xvfb on the first free display of ours, waiting for one to come free if need be
# (this suite's cases run in parallel).
start_x() {
    local deadline n
    deadline=$(($(now_ms) + 30000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        for n in $DISPLAYS; do
            : >"$WORK/displayfd"
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -extension GLX -displayfd 3 \
                3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
            XVFB_PID=$!
            wait_until 10000 xvfb_ready
            if [ -s "$WORK/displayfd" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
                export DISPLAY=":$n"
                return 0
            fi
            wait "$XVFB_PID" 2>/dev/null
            XVFB_PID=""
        done
        sleep 0.2
    done
    fail "no free X display among :${DISPLAYS// /, :}"
}

wm_check_window() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# //p'; }
wm_ready() { [ -n "$(wm_check_window)" ] && [ "$(wm_check_window)" != "${OLD_WM:-}" ]; }

start_wm() {
    local config=/etc/xdg/openbox/rc.xml args=(--sm-disable)
    [ -e "$config" ] && args+=(--config-file "$config")
    OLD_WM=$(wm_check_window)
    openbox "${args[@]}" "$@" >>"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_until 10000 wm_ready || fail "openbox did not start"
}

# --- the program -----------------------------------------------------------------------------

# Starts a run of the program named NAME; its files are in $RUN_DIR: pid, err, and status and
# end (exit status, time in ms) once it has ended.
launch() {
    RUN_DIR="$WORK/$1"
    rm -rf "$RUN_DIR"
    mkdir -p "$RUN_DIR"
    (
        "$APP" >"$RUN_DIR/out" 2>"$RUN_DIR/err" &
        echo $! >"$RUN_DIR/pid"
        wait $!
        echo $? >"$RUN_DIR/status.new"
        now_ms >"$RUN_DIR/end"
        mv "$RUN_DIR/status.new" "$RUN_DIR/status"
    ) &
    wait_until 5000 test -s "$RUN_DIR/pid" || fail "the program did not start"
    APP_PID=$(cat "$RUN_DIR/pid")
}

ended() { [ -e "$RUN_DIR/status" ]; }
running() { ! ended; }

# visible_window ARGS...: the first visible window xdotool's search ARGS find, in FOUND.
visible_window() {
    FOUND=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$FOUND" ]
}

# The program's visible top-level window, in WIN.
find_window() {
    wait_until 10000 visible_window --pid "$APP_PID" || fail "no window within 10 s"
    WIN=$FOUND
}

# expect_end TIMEOUT_MS STATUS: the run ends within the time with the exit status.
expect_end() {
    wait_until "$1" ended || fail "the program still runs after $1 ms"
    local status
    status=$(cat "$RUN_DIR/status")
    [ "$status" -lt 128 ] || fail "the program died of signal $((status - 128))"
    [ "$status" -eq "$2" ] || fail "exit status $status, expected $2"
}

expect_quiet() {
    [ ! -s "$RUN_DIR/err" ] || fail "the program wrote on stderr: $(head -c 500 "$RUN_DIR/err")"
    [ ! -s "$RUN_DIR/out" ] || fail "the program wrote on stdout: $(head -c 500 "$RUN_DIR/out")"
}

# expect_one_line TEXT: stderr is exactly that line, and stdout is empty.
expect_one_line() {
    [ "$(cat "$RUN_DIR/err")" = "$1" ] && [ "$(wc -l <"$RUN_DIR/err")" -eq 1 ] ||
        fail "stderr is '$(head -c 500 "$RUN_DIR/err")', expected the one line '$1'"
    [ ! -s "$RUN_DIR/out" ] || fail "the program wrote on stdout"
}

title_is() { [ "$(xdotool getwindowname "$WIN" 2>/dev/null)" = "$1" ]; }
title_matches() { xdotool getwindowname "$WIN" 2>/dev/null | grep -Eq "$1"; }

expect_title() {
    wait_until 3000 title_is "$1" ||
        fail "title '$(xdotool getwindowname "$WIN")', expected '$1'"
}

# press KEY...: the keys go, pressed and released, to the window with the focus.
press() { xdotool key --delay 30 "$@"; }

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# activate WINDOW: the window manager gives it the focus.
activate() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    wait_until 3000 is_active "$1" || fail "the window manager does not give $1 the focus"
}

# shown_at GEOMETRY: a top-level window with that geometry is viewable.
shown_at() {
    local id
    id=$(xwininfo -root -children | awk -v g="$1" 'index($0, " " g " ") { print $1; exit }')
    [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable
}

has_frame() { xprop -id "$WIN" _NET_FRAME_EXTENTS | grep -q '='; }

# --- pictures --------------------------------------------------------------------------------

# expect_picture_from AX,AY,AZ SINCE_MS [TIMEOUT_MS]: the canvas shows, pixel for pixel, a
# picture the program draws from that angle state on, the state having been taken no earlier
# than SINCE_MS. The animation moves on at most once per 50 ms, so only the first
# (now - SINCE_MS) / 50 + 3 pictures count; the number of the one shown (1 for the first)
# goes into FRAME. Screenshots are taken until one matches or TIMEOUT_MS (default 1000) has
# passed; canvas_check tells which picture a screenshot holds.
expect_picture_from() {
    local shot="$WORK/shot.rgb" deadline result n
    deadline=$(($(now_ms) + ${3:-1000}))
    while :; do
        n=$((($(now_ms) - $2) / 50 + 3))
        [ "$n" -le "$MAX_FRAMES" ] || fail "$n pictures to compare: the test is too slow"
        xwd -silent -id "$WIN" | "$CONVERT" xwd:- -crop 640x480+0+0 +repage -depth 8 "rgb:$shot" ||
            fail "cannot take a screenshot"
        result=$(timeout 20 "$CANVAS_CHECK" "$shot" "$1" "$n")
        case $? in
            0) FRAME=$((${result#picture } + 1)); return 0 ;;
            1) ;;
            *) fail "canvas_check failed: $result" ;;
        esac
        [ "$(now_ms)" -lt "$deadline" ] || break
    done
    "$CONVERT" -size 640x480 -depth 8 "rgb:$shot" "/tmp/polyhedra-gui-unmatched-$$.png"
    fail "the canvas shows none of the first $n pictures from $1: $result (screenshot kept in" \
        "/tmp/polyhedra-gui-unmatched-$$.png)"
}

# --- the cases -------------------------------------------------------------------------------

case_window() {
    start_x
    start_wm
    local t0 t1
    t0=$(now_ms)
    launch window
    find_window
    ok "window shown $(($(now_ms) - t0)) ms after the start"
    title_is "$CAPTION" || fail "caption '$(xdotool getwindowname "$WIN")'"
    ok "caption $CAPTION"

    local geometry x y w h screen sw sh extents l r t b
    geometry=$(xwininfo -id "$WIN")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
    w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
    h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
    [ "$w" = 640 ] && [ "$h" = 540 ] || fail "client area ${w}x$h, expected 640x540"
    screen=$(xwininfo -root)
    sw=$(sed -n 's/.*Width: *//p' <<<"$screen")
    sh=$(sed -n 's/.*Height: *//p' <<<"$screen")
    wait_until 3000 has_frame || fail "the window manager reports no frame extents"
    extents=$(xprop -id "$WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r l r t b <<<"$extents"
    local fx=$((x - l)) fy=$((y - t)) ex ey
    ex=$(((sw - (w + l + r)) / 2))
    ey=$(((sh - (h + t + b)) / 2))
    [ "$ex" -lt 0 ] && ex=0
    [ "$ey" -lt 0 ] && ey=0
    [ "$fx" = "$ex" ] && [ "$fy" = "$ey" ] ||
        fail "frame at $fx,$fy (frame $l,$r,$t,$b), expected $ex,$ey on a ${sw}x$sh screen"
    ok "client 640x540, frame centred at $fx,$fy on the ${sw}x$sh screen"

    local hints
    hints=$(xprop -id "$WIN" WM_NORMAL_HINTS)
    grep -q 'minimum size: 640 by 540' <<<"$hints" && grep -q 'maximum size: 640 by 540' <<<"$hints" ||
        fail "size hints are not fixed at 640x540: $hints"
    # _MOTIF_WM_HINTS: flags, functions, decorations. Functions: no minimise (8), no maximise (16).
    local motif functions
    motif=$(xprop -id "$WIN" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
    read -r _ functions _ <<<"$motif"
    [ -n "$functions" ] && [ $((functions & 0x18)) -eq 0 ] && [ $((functions & 0x20)) -ne 0 ] ||
        fail "window functions '$motif' offer minimise or maximise, or no close"
    xprop -id "$WIN" _NET_WM_ALLOWED_ACTIONS | grep -q -e MAXIMIZE -e RESIZE &&
        fail "the window manager offers to resize or maximise the window"
    xprop -id "$WIN" WM_HINTS | grep -q -i 'icon' && fail "the window brings an icon of its own"
    xdotool windowsize "$WIN" 800 700
    sleep 0.2
    [ "$(xwininfo -id "$WIN" | sed -n 's/.*Width: *//p')" = 640 ] &&
        [ "$(xwininfo -id "$WIN" | sed -n 's/.*Height: *//p')" = 540 ] ||
        fail "the window took another size"
    ok "fixed size, no minimise or maximise, no icon of its own"

    expect_picture_from 0,0,0 "$t0"
    ok "the first pictures equal the renderer's from 0,0,0 (picture $FRAME)"

    activate "$WIN"
    press Right
    expect_title "ax:1,ay:0,az:0"
    t1=$(now_ms)
    press Tab End
    expect_title "ax:1,ay:360,az:0"
    expect_picture_from 1,360,0 "$t1"
    ok "slider keys set the title; the picture is the renderer's from 1,360,0 (picture $FRAME)"
    press Tab Page_Up
    expect_title "ax:1,ay:360,az:10"
    t1=$(now_ms)
    press shift+Tab shift+Tab Home
    expect_title "ax:0,ay:360,az:10"
    expect_picture_from 0,360,10 "$t1"
    ok "Tab and Shift+Tab move the focus among the sliders; Page Up and Home move them"

    # Home again moves nothing, yet the key's release is reported and the sliders are read
    # again: the title stays, but the pictures start over from the same angles.
    wait_until 5000 later_than $((t1 + 1000))
    t1=$(now_ms)
    press Home
    expect_picture_from 0,360,10 "$t1" 2000
    ok "Home at the end stop reads the sliders again (picture $FRAME after $(($(now_ms) - t1)) ms)"

    # Minimised and restored, then a corner of the canvas where the model never draws covered
    # by another window and uncovered: the canvas shows the current picture, all of it.
    timeout 5 xdotool windowminimize --sync "$WIN" || fail "the window does not minimise"
    activate "$WIN"
    expect_picture_from 0,360,10 "$t1"
    ok "after minimising and restoring the picture is polyhedra-render's (picture $FRAME)"
    local x y cover
    x=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left Y: *//p')
    timeout 10 xlogo -geometry "100x100+$x+$y" -xrm '*overrideRedirect: true' &
    cover=$!
    wait_until 3000 shown_at "100x100+$x+$y" || fail "the covering window does not show"
    kill "$cover"
    wait "$cover" 2>/dev/null
    expect_picture_from 0,360,10 "$t1"
    ok "after covering and uncovering a corner the picture is polyhedra-render's (picture $FRAME)"

    # The mouse: slider 1's thumb dragged from its left end to the middle, a click on slider
    # 3's groove right of its thumb (one page step).
    xdotool mousemove --window "$WIN" 6 490 mousedown 1 mousemove --window "$WIN" 100 490 \
        sleep 0.05 mousemove --window "$WIN" 320 490 sleep 0.05 mouseup 1
    wait_until 3000 title_matches '^ax:(1[5-9][0-9]|20[0-9]),ay:360,az:10$' ||
        fail "title '$(xdotool getwindowname "$WIN")' after dragging slider 1 to the middle"
    xdotool mousemove --window "$WIN" 600 530 click 1
    wait_until 3000 title_matches '^ax:[0-9]+,ay:360,az:20$' ||
        fail "title '$(xdotool getwindowname "$WIN")' after a click on slider 3's groove"
    ok "dragging a thumb and clicking a groove set the title: $(xdotool getwindowname "$WIN")"

    wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
    expect_end 3000 0
    expect_quiet
    ok "the close request ends the program with status 0, nothing on stdout or stderr"

    launch shortcut
    find_window
    activate "$WIN"
    press alt+F4
    expect_end 3000 0
    expect_quiet
    ok "the window manager's close shortcut (Alt+F4) ends the program with status 0"
}

case_escape() {
    need_tools xmessage
    start_x
    start_wm
    launch escape
    find_window
    xmessage -name polyhedra-other -geometry +0+0 "another window" >/dev/null 2>&1 &
    OTHER_PID=$!
    local other
    wait_until 10000 visible_window --classname polyhedra-other ||
        fail "the other window did not appear"
    other=$FOUND
    activate "$other"
    running || fail "the program ended early"
    local t0
    t0=$(now_ms)
    xdotool keydown Escape
    wait_until 2000 ended
    xdotool keyup Escape
    expect_end 0 0
    expect_quiet
    ok "Escape held in another window ends the program after $(($(cat "$RUN_DIR/end") - t0)) ms," \
        "status 0"
}

case_faults() {
    start_x
    start_wm
    local sig t0
    for sig in TERM INT; do
        launch "sig$sig"
        find_window
        t0=$(now_ms)
        kill -s "$sig" "$APP_PID"
        expect_end 2000 0
        expect_quiet
        ok "SIG$sig ends the program like a close request after $(($(cat "$RUN_DIR/end") - t0)) ms," \
            "status 0"
    done

    launch survivor
    find_window
    start_wm --replace
    running || fail "the program ended when the window manager was replaced"
    wait_until 3000 has_frame || fail "the new window manager did not frame the window"
    activate "$WIN"
    press End
    expect_title "ax:360,ay:0,az:0"
    ok "after a window manager restart the program runs and answers keys"

    t0=$(now_ms)
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    # The killed server's socket file stays behind: harmless, the next server on that number
    # replaces it, and removing it here could take the socket of one started meanwhile.
    XVFB_PID=""
    expect_end 1000 1
    expect_one_line "polyhedra: lost the connection to the display"
    ok "the X server killed: status 1 after $(($(cat "$RUN_DIR/end") - t0)) ms, one line on stderr"
}

case_no_display() {
    local c setting expected
    for c in "DISPLAY=:9731|cannot open the display" \
        "DISPLAY=|cannot open the display" \
        "DISPLAY=localhost:9731|cannot open the display" \
        "QT_QPA_PLATFORM=no-such|Qt's no-such platform plugin is not installed"; do
        setting=${c%%|*} expected="polyhedra: ${c#*|}"
        (
            unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
            # shellcheck disable=SC2163
            export "$setting"
            [ -n "${DISPLAY:-}" ] || unset DISPLAY
            launch nodisplay
            expect_end 3000 1
            expect_one_line "$expected"
        ) || exit 1
        ok "$setting: no window, status 1, '$expected' on stderr"
    done
}

need_tools Xvfb openbox xdotool xprop xwininfo xwd convert wmctrl
[ -x "$APP" ] || fail "no program at $APP"
[ -x "$CANVAS_CHECK" ] || fail "no canvas_check at $CANVAS_CHECK"
case "$CASE" in
    window) case_window ;;
    escape) case_escape ;;
    faults) case_faults ;;
    no-display) case_no_display ;;
    *) echo "unknown case $CASE" >&2; exit 2 ;;
esac
