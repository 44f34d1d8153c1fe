#!/usr/bin/env bash
# The Windows program in a virtual X server under wine, seen and driven from the X side:
#   window_test.sh PROGRAM CANVAS_CHECK WINE_RUN PREFIX WORK
# Displays :95 to :97 are this test's own.
set -euo pipefail
program=$1 checker=$2 wine_run=$3 prefix=$4 work=$5
caption="Icosahedron+Dodecahedron"
mkdir -p "$work"
. "$(dirname "$0")/x_session.sh"
trap stop_x EXIT

window_of_program() {
    timeout "$1" xdotool search --sync --onlyvisible --name "^${caption//+/\\+}\$" | head -1
}

# geometry WINDOW: "X Y WIDTH HEIGHT" of its X window, absolute.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

wait_title() {
    local i title=""
    for i in $(seq 50); do
        title=$(xdotool getwindowname "$wid")
        [ "$title" = "$1" ] && return 0
        sleep 0.1
    done
    fail "title '$title' after $2, expected '$1'"
}

# key KEYS EXPECTED-TITLE: presses the keys in the focused window and waits for the title.
key() {
    local k
    for k in $1; do
        xdotool key --clearmodifiers "$k"
        sleep 0.3  # the program takes one window message per 50 ms turn
    done
    wait_title "$2" "$1"
}

shoot() {
    xwd -id "$wid" -silent | convert xwd:- -crop 640x480+0+0 +repage -depth 8 "rgb:$work/$1.rgb"
}

echo "== a 1280x1024 screen: window, sliders, pictures, close request"
start_x 95 openbox -screen 0 1280x1024x24
run_windows "$program"
wid=$(window_of_program 60) || fail "no window within 60 s; $(program_state)"
[ "$(xdotool getwindowname "$wid")" = "$caption" ] || fail "caption"
read -r x y w h < <(geometry "$wid")
echo "client area ${w}x${h} at $x,$y"
[ "$w" = 640 ] && [ "$h" = 540 ] || fail "client area ${w}x${h}, expected 640x540"
[ "$x" = $(((1280 - 640) / 2)) ] || fail "client area at x $x, not centred"
# The caption lies above the client area: centred, the window's top is 242 less half of it.
[ "$y" -ge $(((1024 - 540) / 2)) ] && [ "$y" -le $(((1024 - 540) / 2 + 30)) ] ||
    fail "client area at y $y, not centred"
# As a user would: a click in the window before typing. Keys typed while the program still
# works through its start-up messages, one per 50 ms turn, may find no focus yet.
xdotool windowactivate --sync "$wid"
xdotool mousemove --window "$wid" 320 240 click 1 mousemove 0 0
sleep 1

key "Tab Right" "ax:1,ay:0,az:0"
key "Right" "ax:2,ay:0,az:0"
key "Tab End" "ax:2,ay:360,az:0"
key "Tab Next" "ax:2,ay:360,az:72"      # Page Down: a fifth of the range
key "Tab Right" "ax:3,ay:360,az:72"     # Tab goes round to the first slider
key "shift+Tab Home" "ax:3,ay:360,az:0"     # Shift+Tab goes round to the last
key "shift+Tab Left" "ax:3,ay:359,az:0"
angles=3,359,0
for shot in 1 2 3; do
    shoot "shot-$shot"
    sleep 0.4
done

wmctrl -i -c "$wid"
wait_exit 10
[ "$status" = 0 ] || fail "exit status $status after the close request"

# Each screenshot holds, exactly, one of the pictures drawn since the last slider event, and
# they follow the animation.
last=-1
for shot in 1 2 3; do
    result=$("$wine_run" "$prefix" "$checker" "$work/shot-$shot.rgb" "$angles" 400 | tr -d '\r') ||
        fail "screenshot $shot: $result"
    k=${result#picture }
    echo "screenshot $shot: $result"
    [ "$k" -gt "$last" ] || fail "screenshot $shot shows picture $k, after picture $last"
    last=$k
done
stop_x

echo "== a 600x400 screen, smaller than the window, and no window manager to move it: Escape"
start_x 96 none -screen 0 600x400x24
run_windows "$program"
wid=$(window_of_program 30) || fail "no window within 30 s; $(program_state)"
read -r x y w h < <(geometry "$wid")
echo "client area ${w}x${h} at $x,$y"
# The window at 0,0: its client area just inside the frame that wine draws.
[ "$x" -ge 0 ] && [ "$x" -le 10 ] && [ "$y" -ge 0 ] && [ "$y" -le 40 ] ||
    fail "the window is not at the top left corner"
xdotool windowfocus --sync "$wid"
xdotool keydown Escape
wait_exit 10
xdotool keyup Escape
[ "$status" = 0 ] || fail "exit status $status after Escape"
stop_x

echo "== no GLX, so no Direct3D: no window, exit status 1"
start_x 97 openbox -screen 0 1280x1024x24 -extension GLX
run_windows "$program"
for i in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    [ -z "$(xdotool search --onlyvisible --name "$caption" 2>/dev/null)" ] || fail "a window"
    sleep 0.1
done
wait_exit 5
[ "$status" = 1 ] || fail "exit status $status without Direct3D, expected 1"
cat "$work/stderr.txt"
echo "PASS"
