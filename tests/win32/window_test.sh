#!/usr/bin/env bash
# The Windows program in a virtual X server under wine, seen and driven from the X side, as a
# user meets it:
#   window_test.sh SCENARIO PROGRAM CANVAS_CHECK PROBE WINE_RUN PREFIX [SHOTS]
# CANVAS_CHECK and PROBE (accessibility_probe) are this folder's helpers. SCENARIO is one of
#   keys        1280 x 1024 at 96 DPI: window, icon, focus at start, keys, pictures, close
#   scaled-DPI  120, 144 or 192 DPI ("scaled": 192): the usual window at the DPI's scale, its
#               picture crisp at that scale (at 192 each picture pixel a 2 x 2 block)
#   fit         192 DPI on 1280 x 1024: the largest fraction of the window that fits, on it
#   small       a 640 x 480 screen and no window manager: the window on it; Escape
#   resized     no window manager: the window given 1100 x 1000, the picture centred on black
#   failure     no Direct3D: one line on stderr and no window; with no stderr, a message box
#               captioned Polyhedra that says what to do
#   accessible  what a screen reader reads of the canvas and the sliders, from another process
# SHOTS, when given, is a folder the screenshots are copied to.
set -euo pipefail
scenario=$1 program=$2 checker=$3 probe=$4 wine_run=$5 prefix=$6 shots=${7:-}
caption="Icosahedron+Dodecahedron"
. "$(dirname "$0")/../../testing/x_session.sh"
xs_need wmctrl xdotool xprop convert
xs_begin "win32-$scenario"
displays="95 96 97 98 99"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The prefix's wine server (and its desktop, bound to this display) is gone before the next
# run takes the prefix.
end_wine() { WINEPREFIX=$prefix timeout 30 wineserver -w || true; }
trap 'end_wine; xs_cleanup' EXIT

# launch [STDERR]: the program under wine, through a script that execs it so that the pid
# xs_launch records is the program's; STDERR "closed" starts it with no standard error.
launch() {
    local script=$XS_DIR/polyhedra.sh
    {
        echo "#!/bin/sh"
        [ "${1:-}" = closed ] && echo "exec 2>&-"
        echo "exec '$wine_run' '$prefix' '$program'"
    } >"$script"
    chmod +x "$script"
    xs_launch polyhedra "$script"
    pid=$XS_LAUNCHED
}

# The visible window titled exactly $1, whoever manages it; waits up to $2 s.
window_named() {
    timeout "$2" xdotool search --sync --onlyvisible --name "^${1//+/\\+}\$" 2>/dev/null | head -1
}

# geometry WINDOW: "X Y WIDTH HEIGHT" of its client area, absolute.
geometry() {
    xs_cmd xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

at_geometry() { [ "$(geometry "$1")" = "$2" ]; }
title_is() { [ "$(xs_title "$wid")" = "$1" ]; }

# key KEYS EXPECTED-TITLE: presses the keys in the focused window and waits for the title.
key() {
    xs_cmd xdotool key --delay 100 $1
    xs_wait_until 5000 title_is "$2" || fail "title '$(xs_title "$wid")' after $1, expected '$2'"
}

# expect_centred W H SCREEN_W SCREEN_H: the client area is W x H, centred (its caption above).
expect_centred() {
    read -r x y w h < <(geometry "$wid")
    echo "client area ${w}x${h} at $x,$y"
    [ "$w" = "$1" ] && [ "$h" = "$2" ] || fail "client area ${w}x${h}, expected $1x$2"
    [ "$x" = $((($3 - $1) / 2)) ] || fail "client area at x $x, not centred"
    [ "$y" -ge $((($4 - $2) / 2)) ] && [ "$y" -le $((($4 - $2) / 2 + 40)) ] ||
        fail "client area at y $y, not centred"
}

# expect_on_screen: the whole window, the frame the window manager or wine draws included, lies
# on the screen; sets client_w and client_h.
expect_on_screen() {
    local x y l=0 r=0 t=0 b=0 sw sh extents
    read -r x y client_w client_h < <(geometry "$wid")
    # With no window manager there is no frame: wine leaves it to the manager.
    extents=$(xs_cmd xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$' || true)
    [ -z "$extents" ] || read -r l r t b <<<"${extents//,/}"
    read -r sw sh < <(xs_cmd xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
    echo "window: client area ${client_w}x$client_h at $x,$y, frame $l,$r,$t,$b, screen ${sw}x$sh"
    [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + client_w + r)) -le "$sw" ] &&
        [ $((y + client_h + b)) -le "$sh" ] || fail "the window is not all on the screen"
}

# check_shots ANGLES [SCALE CANVAS]: three screenshots of the client area, taken at least 0.4 s
# apart. In each the rows from the top down to the sliders hold only the picture's three
# colours (crisp: no blend of them, no toolkit grey): that is the canvas, CANVAS (WIDTHxHEIGHT)
# when given. Its picture is at the largest scale that fits it (SCALE when given) and is
# exactly one of the renderer's pictures at that scale drawn since the last slider event, in
# the animation's order, in the canvas's middle with black round it. A screenshot that shows
# no one picture is taken again, twice at most: the X server may be showing part of the next
# picture when it is taken.
check_shots() {
    local angles=$1 want_scale=${2:-} want_canvas=${3:-} shot try result k last=-1 rows rest
    expect_on_screen
    for shot in 1 2 3; do
        for try in 1 2 3; do
            xs_screenshot "$wid" "rgb:$XS_DIR/client.rgb" "${client_w}x$client_h+0+0" ||
                fail "screenshot $shot"
            read -r rows rest < <(python3 "$(dirname "$0")/canvas_rows.py" "$XS_DIR/client.rgb" \
                "$client_w")
            [ "$rows" -lt "$client_h" ] || fail "no sliders below the canvas"
            canvas=${client_w}x$rows
            scale=$(awk -v w="$client_w" -v h="$rows" \
                'BEGIN { s = w / 640; if (h / 480 < s) s = h / 480; printf "%.17g", s }')
            [ -z "$want_canvas" ] || [ "$canvas" = "$want_canvas" ] ||
                fail "screenshot $shot: the canvas is $canvas (then $rest), expected $want_canvas"
            [ -z "$want_scale" ] || [ "$scale" = "$want_scale" ] ||
                fail "screenshot $shot: the picture at $scale, expected $want_scale"
            head -c $((client_w * rows * 3)) "$XS_DIR/client.rgb" >"$XS_DIR/canvas.rgb"
            result=$(timeout 60 "$wine_run" "$prefix" "$checker" "$XS_DIR/canvas.rgb" "$angles" \
                2000 "$scale" "$canvas" | tr -d '\r') && break
            echo "screenshot $shot, try $try: $result"
            [ "$try" = 3 ] && fail "screenshot $shot: $result"
        done
        k=${result#picture }
        echo "screenshot $shot: canvas $canvas, three colours, at scale $scale: $result"
        [ "$k" -gt "$last" ] || fail "screenshot $shot shows picture $k, after picture $last"
        last=$k
        sleep 0.4
    done
}

# keep_shot WINDOW NAME GEOMETRY: a screenshot to look at, NAME.png in SHOTS.
keep_shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    xs_screenshot "$1" "$shots/$2.png" "$3" || fail "screenshot $2"
}

# The program's window on a new X server with openbox, active; sets wid.
open_window() {
    xs_start_server $displays
    xs_cmd xdotool mousemove 0 0  # the pointer off the window: no mouse events of its own
    xs_start_wm
    launch
    wid=$(xs_window "$pid") || fail "no window; $(head -c 500 "$XS_DIR/polyhedra.err")"
    xs_activate "$wid" || fail "the window does not get the focus"
    wait_for_focus
}

# Under wine the window learns of its activation some messages later, one a poll: keys typed
# before then go elsewhere. No click and no Tab: the focus is the first slider's.
wait_for_focus() {
    local focus
    focus=$(timeout 60 "$wine_run" "$prefix" "$probe" focus | tr -d '\r') || fail "$focus"
}

close_window() {
    xs_cmd wmctrl -i -c "$wid"
    status=$(xs_wait_exit polyhedra 10000) || fail "the program did not end within 10 s"
    [ "$status" = 0 ] || fail "exit status $status after the close request"
}

scenario_keys() {
    open_window
    [ "$(xs_title "$wid")" = "$caption" ] || fail "caption '$(xs_title "$wid")'"
    expect_centred 640 540 1280 1024
    xs_cmd xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (16 x 16)" ||
        fail "the window shows no icon of its own"
    # The Windows trackbar's keys: Right and Down increase, Left and Up decrease, Page Down
    # and Page Up by ten.
    key "Right" "ax:1,ay:0,az:0"
    key "Down" "ax:2,ay:0,az:0"
    key "Up" "ax:1,ay:0,az:0"
    key "Next" "ax:11,ay:0,az:0"
    key "Prior" "ax:1,ay:0,az:0"
    key "Left" "ax:0,ay:0,az:0"
    key "Tab End" "ax:0,ay:360,az:0"
    key "Tab Next" "ax:0,ay:360,az:10"
    key "Tab Right" "ax:1,ay:360,az:10"      # Tab goes round to the first slider
    key "shift+Tab Home" "ax:1,ay:360,az:0"  # Shift+Tab goes round to the last
    key "shift+Tab Left" "ax:1,ay:359,az:0"
    check_shots 1,359,0 1 640x480
    keep_shot "$wid" polyhedra-96dpi 640x540+0+0
    close_window
}

# set_dpi DPI: the prefix's LogPixels, which the program's monitor then has.
set_dpi() {
    timeout 120 env DISPLAY= "$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' \
        /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null || fail "cannot set the DPI"
    end_wine
}

# scaled DPI: on 1920 x 1200 the usual window at the DPI's scale, its picture at that scale:
# at 120 and 144 drawn at the device's resolution, at 192 the picture at 1 in 2 x 2 blocks.
scenario_scaled() {
    local dpi=${scenario#scaled-} w h scale
    [ "$dpi" = scaled ] && dpi=192
    w=$((640 * dpi / 96)) h=$((540 * dpi / 96))
    scale=$(awk -v d="$dpi" 'BEGIN { printf "%.17g", d / 96 }')
    set_dpi "$dpi"
    XS_XVFB_ARGS="-screen 0 1920x1200x24"
    open_window
    expect_centred "$w" "$h" 1920 1200
    key "Right" "ax:1,ay:0,az:0"
    key "Tab End" "ax:1,ay:360,az:0"
    check_shots 1,360,0 "$scale" "${w}x$((480 * dpi / 96))"
    keep_shot "$wid" "polyhedra-${dpi}dpi" "${w}x$h+0+0"
    close_window
}

# fit: at 192 DPI on 1280 x 1024, where the usual window at 2 (1280 x 1080) does not fit, the
# largest fraction of it that does: the whole window on the screen, the picture crisp at the
# scale that fits the canvas.
scenario_fit() {
    set_dpi 192
    XS_XVFB_ARGS="-screen 0 1280x1024x24"
    open_window
    key "Right" "ax:1,ay:0,az:0"
    check_shots 1,0,0
    keep_shot "$wid" polyhedra-192dpi-1280x1024 "${client_w}x$client_h+0+0"
    close_window
}

# small: a 640 x 480 screen and no window manager: the whole window on it, the picture crisp at
# the scale that fits; Escape ends the program.
scenario_small() {
    XS_XVFB_ARGS="-screen 0 640x480x24"
    xs_start_server $displays
    launch
    wid=$(window_named "$caption" 60) || fail "no window within 60 s"
    check_shots 0,0,0
    keep_shot "$wid" polyhedra-640x480 "${client_w}x$client_h+0+0"
    escape_ends
}

# With no window manager: Escape, held, ends the program.
escape_ends() {
    xs_cmd xdotool windowfocus --sync "$wid"
    wait_for_focus
    xs_cmd xdotool keydown Escape
    status=$(xs_wait_exit polyhedra 10000) || fail "the program did not end on Escape"
    xs_cmd xdotool keyup Escape
    [ "$status" = 0 ] || fail "exit status $status after Escape"
}

# resized: with no window manager, the window given 1100 x 1000 from outside shows the whole
# picture at the largest scale that fits, in the middle of the canvas on black, the sliders
# below it across the width.
scenario_resized() {
    xs_start_server $displays
    launch
    wid=$(window_named "$caption" 60) || fail "no window within 60 s"
    xs_cmd xdotool windowmove --sync "$wid" 0 0 windowsize --sync "$wid" 1100 1000 ||
        fail "xdotool cannot move and resize the window"
    xs_wait_until 5000 at_geometry "$wid" "0 0 1100 1000" ||
        fail "the client area is $(geometry "$wid"), not 1100 x 1000 at 0,0"
    check_shots 0,0,0 1.71875 1100x940
    keep_shot "$wid" polyhedra-resized-1100x1000 1100x1000+0+0
    escape_ends
}

no_window_yet() {
    xs_running polyhedra || return 0
    [ -z "$(xs_cmd xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] || fail "a window"
    return 1
}

scenario_failure() {
    XS_XVFB_ARGS="-extension GLX"
    xs_start_server $displays
    xs_start_wm
    echo "-- with a standard error: the line there, no window and no box"
    launch
    xs_wait_until 60000 no_window_yet || fail "the program did not end within 60 s"
    status=$(xs_wait_exit polyhedra 1000)
    [ "$status" = 1 ] || fail "exit status $status without Direct3D, expected 1"
    grep -qx "polyhedra: Direct3D 9 is not available.*" <(tr -d '\r' <"$XS_DIR/polyhedra.err") ||
        fail "stderr: $(cat "$XS_DIR/polyhedra.err")"
    cat "$XS_DIR/polyhedra.err"
    end_wine
    echo "-- with no standard error: the line in a message box, then exit status 1"
    launch closed
    box=$(window_named Polyhedra 60) || fail "no message box within 60 s"
    xs_running polyhedra || fail "the program ended with its box"
    # What the box says, in plain words: what went wrong, and to update the display driver.
    local said
    said=$(timeout 60 "$wine_run" "$prefix" "$probe" box | tr -d '\r') || fail "probe: $said"
    echo "the box says: $said"
    [[ "$said" == "Polyhedra cannot start: "*"Please update the display driver"* ]] ||
        fail "the box says: $said"
    keep_shot "$box" failure-box "$(geometry "$box" | awk '{print $3 "x" $4 "+0+0"}')"
    xs_activate "$box" || fail "the box does not get the focus"
    xs_cmd xdotool key Return
    status=$(xs_wait_exit polyhedra 10000) || fail "the box was dismissed; the program runs on"
    [ "$status" = 1 ] || fail "exit status $status after the box, expected 1"
}

scenario_accessible() {
    open_window
    key "End" "ax:360,ay:0,az:0"
    local read expected
    read=$(timeout 120 "$wine_run" "$prefix" "$probe" 40 | tr -d '\r') || fail "probe: $read"
    echo "$read"
    # ROLE_SYSTEM_ANIMATION is 54, ROLE_SYSTEM_SLIDER 51.
    expected="54|Icosahedron and dodecahedron|An animation, twenty pictures a second: a white\
 wireframe regular icosahedron turning about the x, y and z axes, with its dual, a red wireframe\
 dodecahedron, inside it.|
51|Rotation about x|Angle in degrees, 0 to 360. The animation carries on turning from the angle set.|360 degrees
51|Rotation about y|Angle in degrees, 0 to 360. The animation carries on turning from the angle set.|0 degrees
51|Rotation about z|Angle in degrees, 0 to 360. The animation carries on turning from the angle set.|0 degrees"
    [ "$(echo "$read" | head -4)" = "$expected" ] || fail "read: $read"
    close_window
}

case $scenario in
    scaled-*) scenario_scaled ;;
    *) "scenario_$scenario" ;;
esac
echo "PASS"
