#!/usr/bin/env bash
# End-to-end tests of the program in a real window: a virtual X server of the test's own
# (Xvfb, without GLX), the openbox window manager, and xdotool acting as the user, all through
# the shared harness testing/x_session.sh.
#
# Usage: gui_test.sh CASE PROGRAM CANVAS_CHECK
#   CASE     window      caption, client size, centring, fixed size, keys and mouse -> titles,
#                        pictures equal to the renderer's, the close request and Alt+F4 -> exit 0
#            escape      Escape held while another window has the focus -> exit 0
#            no-display  no display to connect to -> no window, exit 1, one line on stderr
#            scaled      at QT_SCALE_FACTOR 1.25, 1.5 and 2 on 1280 x 1024: the window on the
#                        screen, sliders and all; the picture at the device's resolution,
#                        the renderer's own at its scale, through the shared-memory present
#            small       on a 640 x 480 screen the whole window, sliders and all, is on it,
#                        with no QT_SCALE_FACTOR and at QT_SCALE_FACTOR 1
#            resized     with no window manager, a window given 1100 x 1000 shows the picture
#                        at the largest scale that fits, in the middle of the canvas, on black
#            monitors    two RandR monitors of scales 1 and 2 (QT_SCREEN_SCALE_FACTORS by name):
#                        moved onto the other, the window takes the usual layout at its scale,
#                        on it, and the picture is the renderer's at that scale, both ways
#            i3          under i3 (no frame extents, no work area) at 1024 x 768 and 800 x 600,
#                        Xft.dpi 96 and 144, floating and tiled: the whole window on the
#                        screen, the picture the renderer's in the middle of the canvas
#   PROGRAM  the program; CANVAS_CHECK  the screenshot matcher (testing/) from the same build
# (Signals, the window manager's restart and the X server's end: tests/faults.)
# Exit status: 0 passed, 1 failed (a missing tool too), 2 bad usage.
set -uo pipefail

CASE=${1:?case}
APP=${2:?program}
CANVAS_CHECK=${3:?canvas_check}
CAPTION='Icosahedron+Dodecahedron'
DISPLAYS="91 92 93 94"  # this suite's share of display numbers
MAX_FRAMES=300          # the most pictures after a known state a screenshot is compared with

. "$(dirname "$0")/../../testing/x_session.sh"
XS_XVFB_ARGS="-extension GLX"

fail() {
    echo "FAIL [$CASE]: $*"
    local f
    for f in "$XS_DIR"/*.err "$XS_DIR"/openbox.log "$XS_DIR"/xvfb.log; do
        [ -s "$f" ] && { echo "--- ${f#"$XS_DIR"/}:"; head -c 2000 "$f"; echo; }
    done
    exit 1
}

ok() { echo "ok [$CASE]: $*"; }

later_than() { [ "$(now_ms)" -gt "$1" ]; }

# --- the X session and the program -----------------------------------------------------------

start_x() {
    xs_start_server $DISPLAYS || fail "no free X display among :${DISPLAYS// /, :}"
    xs_start_wm || fail "openbox did not start"
}

# Starts a run of the program named NAME (its files: $XS_DIR/NAME.*); its pid in APP_PID.
launch() {
    RUN=$1
    xs_launch "$RUN" "$APP" || fail "the program did not start"
    APP_PID=$XS_LAUNCHED
}

ended() { xs_ended "$RUN"; }
running() { xs_running "$RUN"; }
err_file() { echo "$XS_DIR/$RUN.err"; }
out_file() { echo "$XS_DIR/$RUN.out"; }
end_ms() { cat "$XS_DIR/$RUN.end"; }

# The program's visible top-level window, in WIN.
find_window() {
    WIN=$(xs_window "$APP_PID") || fail "no window within 10 s"
}

# expect_end TIMEOUT_MS STATUS: the run ends within the time with the exit status.
expect_end() {
    local status
    status=$(xs_wait_exit "$RUN" "$1") || fail "the program still runs after $1 ms"
    [ "$status" -lt 128 ] || fail "the program died of signal $((status - 128))"
    [ "$status" -eq "$2" ] || fail "exit status $status, expected $2"
}

expect_quiet() {
    [ ! -s "$(err_file)" ] || fail "the program wrote on stderr: $(head -c 500 "$(err_file)")"
    [ ! -s "$(out_file)" ] || fail "the program wrote on stdout: $(head -c 500 "$(out_file)")"
}

# expect_one_line TEXT: stderr is exactly that line, and stdout is empty.
expect_one_line() {
    [ "$(cat "$(err_file)")" = "$1" ] && [ "$(wc -l <"$(err_file)")" -eq 1 ] ||
        fail "stderr is '$(head -c 500 "$(err_file)")', expected the one line '$1'"
    [ ! -s "$(out_file)" ] || fail "the program wrote on stdout"
}

title() { xs_title "$WIN"; }
title_is() { [ "$(title)" = "$1" ]; }
title_matches() { title | grep -Eq "$1"; }

expect_title() {
    xs_wait_until 3000 title_is "$1" || fail "title '$(title)', expected '$1'"
}

press() { xs_key "$@" || fail "xdotool could not send the keys $*"; }

activate() {
    xs_activate "$1" || fail "the window manager does not give $1 the focus"
}

# shown_at GEOMETRY: a top-level window with that geometry is viewable.
shown_at() {
    local id
    id=$(xs_cmd xwininfo -root -children | awk -v g="$1" 'index($0, " " g " ") { print $1; exit }')
    [ -n "$id" ] && xs_cmd xwininfo -id "$id" | grep -q IsViewable
}

gone_from() { ! shown_at "$1"; }

has_frame() { xs_cmd xprop -id "$WIN" _NET_FRAME_EXTENTS | grep -q '='; }

client_size() { xs_cmd xwininfo -id "$WIN" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
size_changed() { [ "$(client_size)" != 640x540 ]; }

# --- pictures --------------------------------------------------------------------------------

# count_pictures SINCE_MS: in n, how many of the pictures the program draws from a state taken
# no earlier than SINCE_MS a screenshot taken by now can hold: the animation moves on at most
# once per 50 ms, so one of the first (now - SINCE_MS) / 50 + 3. Counted once the screenshot
# is in hand, as it may hold a picture drawn while it was taken.
count_pictures() {
    n=$((($(now_ms) - $1) / 50 + 3))
    [ "$n" -le "$MAX_FRAMES" ] || fail "$n pictures to compare: the test is too slow"
}

# shows_picture_from AX,AY,AZ SINCE_MS: one screenshot, in $shot, holds one of those pictures.
shows_picture_from() {
    xs_screenshot "$WIN" "rgb:$shot" || fail "cannot take a screenshot"
    count_pictures "$2"
    xs_match_picture "$CANVAS_CHECK" "$shot" "$1" "$n" && return 0
    [ $? -eq 1 ] || fail "canvas_check failed: $XS_MATCH"
    return 1
}

# expect_picture_from AX,AY,AZ SINCE_MS: the canvas shows, pixel for pixel, a picture the
# program draws from that angle state on, the state having been taken no earlier than
# SINCE_MS; the number of the one shown (1 for the first) goes into FRAME. Screenshots are
# taken until one does, for up to 3 s after the first (canvas_check tells which picture each
# holds); however long the wait, none counts that the program cannot have drawn by then.
expect_picture_from() {
    local shot="$XS_DIR/shot.rgb" n
    xs_wait_until 3000 shows_picture_from "$1" "$2" && { FRAME=$XS_FRAME; return 0; }
    xs_cmd convert -size 640x480 -depth 8 "rgb:$shot" "/tmp/polyhedra-gui-unmatched-$$.png"
    fail "the canvas shows none of the first $n pictures from $1: $XS_MATCH (screenshot kept in" \
        "/tmp/polyhedra-gui-unmatched-$$.png)"
}

# --- scaled screens and other window sizes --------------------------------------------------

client_geometry() { xs_client_geometry "$WIN"; }

# The shared-memory present's window, the client's one child: W H X Y in the client area.
present_geometry() {
    xs_cmd xwininfo -children -id "$WIN" | awk 'found == 0 && /^ +0x[0-9a-f]+ / &&
        match($0, /[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+/) {
        g = substr($0, RSTART, RLENGTH); gsub(/[x+]/, " ", g); print g; found = 1 }'
}

client_at() { [ "$(client_geometry)" = "$1" ]; }
present_width_is() { [ "$(present_geometry | cut -d' ' -f1)" = "$1" ]; }

# expect_on_screen: the window, its frame included, lies on the screen.
expect_on_screen() {
    xs_on_screen "$WIN" || fail "$XS_PLACE: not all on the screen"
    CLIENT_W=$XS_CLIENT_W CLIENT_H=$XS_CLIENT_H
}

# sliders_below CANVAS_H: below the canvas, the sliders: Qt's light grey, nothing of the
# picture's black.
sliders_below() {
    local light
    light=$(xs_screenshot "$WIN" png:- "${CLIENT_W}x$((CLIENT_H - $1 - 1))+0+$(($1 + 1))" |
        xs_cmd convert png:- -format '%[fx:mean > 0.6]' info: 2>/dev/null)
    [ "$light" = 1 ]
}

# shows_scaled_picture_from AX,AY,AZ SINCE_MS: one screenshot of the canvas, in $shot, holds
# one of those pictures at the scale of the present's size: its width / 640 or its height /
# 480, whichever the canvas allowed, both tried. Sets SCALE and FRAME.
shows_scaled_picture_from() {
    local s status
    xs_screenshot "$WIN" "rgb:$shot" "${CLIENT_W}x$canvas_h+0+0" || fail "cannot take a screenshot"
    count_pictures "$2"
    for s in $(awk -v w="$pw" -v h="$ph" 'BEGIN { printf "%.17g %.17g", w / 640, h / 480 }'); do
        status=0
        XS_MATCH=$(XS_CMD_TIMEOUT=30 xs_cmd "$CANVAS_CHECK" "$shot" "$1" "$n" "$s" \
            "${CLIENT_W}x$canvas_h") || status=$?
        [ "$status" -eq 0 ] && { SCALE=$s FRAME=$((${XS_MATCH#picture } + 1)); return 0; }
    done
    return 1
}

# expect_scaled_picture_from AX,AY,AZ SINCE_MS: the present's window holds, pixel for pixel,
# one of the renderer's pictures at the scale of its size, in the middle of a canvas that is
# black round it, with the sliders below the canvas; screenshots are taken as for
# expect_picture_from. Sets SCALE and FRAME.
expect_scaled_picture_from() {
    local shot="$XS_DIR/canvas.rgb" pw ph px py canvas_h n
    read -r pw ph px py <<<"$(present_geometry)"
    [ -n "$py" ] || fail "no shared-memory present: Qt paints the canvas"
    canvas_h=$((2 * py + ph))
    [ $((px + pw)) -le "$CLIENT_W" ] && [ "$canvas_h" -le "$CLIENT_H" ] ||
        fail "the present ${pw}x$ph+$px+$py lies outside the ${CLIENT_W}x$CLIENT_H client area"
    [ $((CLIENT_W - pw - 2 * px)) -le 1 ] && [ $((CLIENT_W - pw - 2 * px)) -ge 0 ] ||
        fail "the picture ${pw}x$ph+$px+$py is not in the middle of the ${CLIENT_W}-wide canvas"
    xs_wait_until 3000 shows_scaled_picture_from "$1" "$2" || {
        xs_cmd convert -size "${CLIENT_W}x$canvas_h" -depth 8 "rgb:$shot" \
            "/tmp/polyhedra-gui-unmatched-$$.png"
        fail "the canvas shows none of the first $n pictures from $1 at ${pw}x$ph: $XS_MATCH" \
            "(screenshot kept in /tmp/polyhedra-gui-unmatched-$$.png)"
    }
    xs_wait_until 3000 sliders_below "$canvas_h" || fail "no sliders below the canvas"
    [ -n "${KEEP_SHOTS:-}" ] && xs_screenshot "$WIN" "$KEEP_SHOTS"
    return 0
}

case_scaled() {
    start_x
    local factor t0
    for factor in 1.25 1.5 2; do
        export QT_SCALE_FACTOR=$factor
        t0=$(now_ms)
        KEEP_SHOTS=${GUI_SHOTS:+$GUI_SHOTS/x11-$factor.png}
        launch "scaled-$factor"
        find_window
        expect_on_screen
        expect_scaled_picture_from 0,0,0 "$t0"
        ok "QT_SCALE_FACTOR $factor: client ${CLIENT_W}x$CLIENT_H on the screen, the picture" \
            "the renderer's at scale $SCALE (picture $FRAME), through the shared-memory present"
        case $factor in
            1.25) [ "${CLIENT_W}x$CLIENT_H" = 800x675 ] ;;
            1.5) [ "${CLIENT_W}x$CLIENT_H" = 960x810 ] ;;
            *) true ;;
        esac || fail "client ${CLIENT_W}x$CLIENT_H, not 640 x 540 at $factor"
        xs_cmd wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
        expect_end 3000 0
        expect_quiet
    done
    unset QT_SCALE_FACTOR
}

case_small() {
    XS_SCREEN=640x480x24
    start_x
    local t0 factor
    # QT_SCALE_FACTOR=1 asks for a window the screen cannot hold, as a desktop's setting may.
    for factor in none 1; do
        [ $factor = none ] && unset QT_SCALE_FACTOR || export QT_SCALE_FACTOR=$factor
        t0=$(now_ms)
        launch "small-$factor"
        find_window
        expect_on_screen
        expect_scaled_picture_from 0,0,0 "$t0"
        ok "on a 640x480 screen, QT_SCALE_FACTOR $factor: the ${CLIENT_W}x$CLIENT_H window is" \
            "on it, sliders and all; the picture at scale $SCALE (picture $FRAME)"
        xs_cmd wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
        expect_end 3000 0
    done
    unset QT_SCALE_FACTOR
}

# Sets WIN to the visible window of the caption, which no window manager lists.
caption_window() {
    WIN=$(xs_cmd xdotool search --onlyvisible --name "^${CAPTION//+/\\+}\$" 2>/dev/null | head -1)
    [ -n "$WIN" ]
}

case_resized() {
    xs_start_server $DISPLAYS || fail "no free X display among :${DISPLAYS// /, :}"
    local t0
    t0=$(now_ms)  # the pictures from 0,0,0 go on from the start through the resizing
    launch resized
    # No window manager lists it: the visible window of the caption.
    xs_wait_until 10000 caption_window || fail "no window"
    xs_cmd xdotool windowmove --sync "$WIN" 0 0 windowsize --sync "$WIN" 1100 1000 ||
        fail "xdotool cannot move and resize the window"
    xs_wait_until 3000 client_at "0 0 1100 1000" ||
        fail "the window is $(client_geometry), not 1100x1000 at 0,0"
    expect_on_screen
    xs_wait_until 3000 present_width_is 1100 ||
        fail "the picture is $(present_geometry), not 1100 wide"
    expect_scaled_picture_from 0,0,0 "$t0"
    ok "given 1100x1000 with no window manager: the picture at scale $SCALE (picture $FRAME)" \
        "in the middle of the canvas on black, the sliders below it"
}

# --- desktops of other kinds ------------------------------------------------------------------

# The frame round window $1 (the root's child that holds it, which the window manager made):
# X Y W H in the root, borders included.
frame_box() {
    local w=$1 parent info depth
    for depth in 1 2 3 4 5 6 7 8; do
        parent=$(xs_cmd xwininfo -tree -id "$w" | grep 'Parent window id:') || return 1
        [[ $parent == *'(the root window)'* ]] && break
        w=$(awk '{ print $4 }' <<<"$parent")
    done
    info=$(xs_cmd xwininfo -id "$w")
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 }
        END { print x - b, y - b, w + 2 * b, h + 2 * b }' <<<"$info"
}

# frame_within X Y W H: the window's frame lies in that box; FRAME is what was measured.
frame_within() {
    local fx fy fw fh
    read -r fx fy fw fh <<<"$(frame_box "$WIN")"
    FRAME_BOX="${fw}x$fh+$fx+$fy"
    [ -n "$fh" ] && [ "$fx" -ge "$1" ] && [ "$fy" -ge "$2" ] && [ $((fx + fw)) -le $(($1 + $3)) ] &&
        [ $((fy + fh)) -le $(($2 + $4)) ]
}

client_size_is() { [ "$(client_size)" = "$1" ]; }

# Pictures start again from the sliders' angles, 0,0,0: Home on the first slider, whose thumb
# is at its start already. Sets T_HOME.
restart_pictures() {
    activate "$WIN"
    T_HOME=$(now_ms)
    press Home
}

case_monitors() {
    # One wide screen as two monitors, each of its own scale, as KDE on X11 sets them.
    XS_SCREEN=2880x1200x24
    start_x
    xs_need xrandr
    xs_cmd xrandr --setmonitor L 1280/338x1024/270+0+0 screen >/dev/null &&
        xs_cmd xrandr --setmonitor R 1600/423x1200/317+1280+0 none >/dev/null ||
        fail "xrandr cannot make the two monitors"
    export QT_SCREEN_SCALE_FACTORS="L=1;R=2"
    launch monitors
    find_window
    local step name x y size mx my mw mh scale pw ph px py shots=0
    # Onto the 2x monitor and back: each time the usual layout at that monitor's scale, the
    # sliders 20 px each at that scale, and the picture at it.
    for step in "L - - 640x540 0 0 1280 1024 1" "R 1400 60 1280x1080 1280 0 1600 1200 2" \
        "L 100 100 640x540 0 0 1280 1024 1"; do
        read -r name x y size mx my mw mh scale <<<"$step"
        [ "$x" = - ] || xs_cmd xdotool windowmove "$WIN" "$x" "$y" ||
            fail "xdotool cannot move the window onto $name"
        xs_wait_until 3000 client_size_is "$size" ||
            fail "on monitor $name the client is $(client_size), not $size"
        xs_wait_until 3000 frame_within "$mx" "$my" "$mw" "$mh" ||
            fail "on monitor $name the window's frame $FRAME_BOX is not all on it"
        CLIENT_W=${size%x*} CLIENT_H=${size#*x}
        xs_wait_until 3000 present_width_is $((640 * scale)) ||
            fail "on monitor $name the picture is $(present_geometry), not $((640 * scale)) wide"
        read -r pw ph px py <<<"$(present_geometry)"
        [ $((CLIENT_H - 2 * py - ph)) -eq $((3 * 20 * scale)) ] ||
            fail "on monitor $name the sliders take $((CLIENT_H - 2 * py - ph)) px, not $((60 * scale))"
        restart_pictures
        expect_scaled_picture_from 0,0,0 "$T_HOME"
        # Kept with XS_KEEP=1.
        xs_screenshot "$WIN" "$XS_DIR/monitor-$((++shots))-$name.png" "${size}+0+0"
        [ "$SCALE" = "$scale" ] || fail "on monitor $name the picture is at scale $SCALE, not $scale"
        ok "on monitor $name (scale $scale): client $size, frame $FRAME_BOX on the monitor, sliders" \
            "$((20 * scale)) px each, the picture the renderer's at scale $SCALE (picture $FRAME)"
    done
    xs_cmd wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
    expect_end 3000 0
    expect_quiet
}

# i3 with a configuration of the test's own: no bar, the focus by clicks only, and the font
# every X server has; `tiled` tiles every window, else i3 floats this one (its size is fixed).
i3_config() {
    printf '# i3 config file (v4)\nfont fixed\nfocus_follows_mouse no\n' >"$XS_DIR/i3.conf"
    [ "$1" = tiled ] && echo 'for_window [class=".*"] floating disable' >>"$XS_DIR/i3.conf"
    return 0
}

case_i3() {
    xs_need i3 i3-msg xrdb
    local size dpi mode sw sh fx fy fw fh
    for size in 1024x768 800x600; do
        XS_SCREEN=${size}x24
        xs_start_server $DISPLAYS || fail "no free X display among :${DISPLAYS// /, :}"
        sw=${size%x*} sh=${size#*x}
        i3_config floating
        xs_start_i3 "$XS_DIR/i3.conf" || fail "i3 did not start"
        for dpi in 96 144; do
            echo "Xft.dpi: $dpi" | xs_cmd xrdb -nocpp -merge || fail "xrdb cannot set Xft.dpi"
            for mode in floating tiled; do
                i3_config "$mode"
                xs_cmd i3-msg -q reload || fail "i3 does not take its configuration again"
                local t0 what="$size, Xft.dpi $dpi, $mode"
                t0=$(now_ms)
                launch "i3-$size-$dpi-$mode"
                find_window
                xs_wait_until 3000 frame_within 0 0 "$sw" "$sh" ||
                    fail "$what: the window's frame $FRAME_BOX is not all on the screen"
                read -r fx fy fw fh <<<"$(frame_box "$WIN")"
                if [ "$mode" = tiled ]; then
                    [ "$fw $fh" = "$sw $sh" ] || fail "$what: the tile is ${fw}x$fh, not the screen"
                else
                    [ "$fh" -lt "$sh" ] || [ "$fw" -lt "$sw" ] ||
                        fail "$what: the window is not floating (${fw}x$fh)"
                fi
                read -r CLIENT_W CLIENT_H <<<"$(client_size | tr x ' ')"
                expect_scaled_picture_from 0,0,0 "$t0"
                # Kept with XS_KEEP=1.
                xs_cmd xwd -silent -root | xs_cmd convert xwd:- "$XS_DIR/$RUN.png"
                ok "$what: frame $FRAME_BOX on the screen, client ${CLIENT_W}x$CLIENT_H, the" \
                    "picture the renderer's at scale $SCALE (picture $FRAME), sliders below it"
                xs_cmd wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
                expect_end 3000 0
                expect_quiet
            done
        done
        kill "$XS_SERVER_PID"  # its i3 goes with it
    done
}

# --- the cases -------------------------------------------------------------------------------

case_window() {
    start_x
    local t0 t1
    t0=$(now_ms)
    launch window
    find_window
    ok "window shown $(($(now_ms) - t0)) ms after the start"
    title_is "$CAPTION" || fail "caption '$(title)'"
    ok "caption $CAPTION"

    local geometry x y w h screen sw sh extents l r t b
    geometry=$(xs_cmd xwininfo -id "$WIN")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
    w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
    h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
    [ "$w" = 640 ] && [ "$h" = 540 ] || fail "client area ${w}x$h, expected 640x540"
    screen=$(xs_cmd xwininfo -root)
    sw=$(sed -n 's/.*Width: *//p' <<<"$screen")
    sh=$(sed -n 's/.*Height: *//p' <<<"$screen")
    xs_wait_until 3000 has_frame || fail "the window manager reports no frame extents"
    extents=$(xs_cmd xprop -id "$WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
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
    hints=$(xs_cmd xprop -id "$WIN" WM_NORMAL_HINTS)
    grep -q 'minimum size: 640 by 540' <<<"$hints" && grep -q 'maximum size: 640 by 540' <<<"$hints" ||
        fail "size hints are not fixed at 640x540: $hints"
    # _MOTIF_WM_HINTS: flags, functions, decorations. Functions: no minimise (8), no maximise (16).
    local motif functions
    motif=$(xs_cmd xprop -id "$WIN" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
    read -r _ functions _ <<<"$motif"
    [ -n "$functions" ] && [ $((functions & 0x18)) -eq 0 ] && [ $((functions & 0x20)) -ne 0 ] ||
        fail "window functions '$motif' offer minimise or maximise, or no close"
    xs_cmd xprop -id "$WIN" _NET_WM_ALLOWED_ACTIONS | grep -q -e MAXIMIZE -e RESIZE &&
        fail "the window manager offers to resize or maximise the window"
    xs_cmd xprop -id "$WIN" WM_HINTS | grep -q -i 'icon' && fail "the window brings an icon of its own"
    # Nothing to wait for but a change that must not come: a fifth of a second to take it.
    xs_cmd xdotool windowsize "$WIN" 800 700
    xs_wait_until 200 size_changed && fail "the window took another size: $(client_size)"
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
    xs_wait_until 5000 later_than $((t1 + 1000))
    t1=$(now_ms)
    press Home
    expect_picture_from 0,360,10 "$t1"
    ok "Home at the end stop reads the sliders again (picture $FRAME after $(($(now_ms) - t1)) ms)"

    # Minimised and restored, then a corner of the canvas where the model never draws covered
    # by another window and uncovered: the canvas shows the current picture, all of it. Home
    # starts the pictures over before each look, so that few are compared however slow the
    # steps before it were.
    timeout 5 xdotool windowminimize --sync "$WIN" || fail "the window does not minimise"
    activate "$WIN"
    t1=$(now_ms)
    press Home
    expect_picture_from 0,360,10 "$t1"
    ok "after minimising and restoring the picture is polyhedra-render's (picture $FRAME)"
    local x y cover
    x=$(xs_cmd xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xs_cmd xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left Y: *//p')
    timeout 10 xlogo -geometry "100x100+$x+$y" -xrm '*overrideRedirect: true' &
    cover=$!
    xs_wait_until 3000 shown_at "100x100+$x+$y" || fail "the covering window does not show"
    kill "$cover"
    wait "$cover" 2>/dev/null
    # The server takes the covering window away in its own time; only then is the corner exposed.
    xs_wait_until 3000 gone_from "100x100+$x+$y" || fail "the covering window does not go away"
    t1=$(now_ms)
    press Home
    expect_picture_from 0,360,10 "$t1"
    ok "after covering and uncovering a corner the picture is polyhedra-render's (picture $FRAME)"

    # The mouse: slider 1's thumb dragged from its left end to the middle, a click on slider
    # 3's groove right of its thumb (one page step).
    xs_cmd xdotool mousemove --window "$WIN" 6 490 mousedown 1 mousemove --window "$WIN" 100 490 \
        sleep 0.05 mousemove --window "$WIN" 320 490 sleep 0.05 mouseup 1
    xs_wait_until 3000 title_matches '^ax:(1[5-9][0-9]|20[0-9]),ay:360,az:10$' ||
        fail "title '$(title)' after dragging slider 1 to the middle"
    xs_cmd xdotool mousemove --window "$WIN" 600 530 click 1
    xs_wait_until 3000 title_matches '^ax:[0-9]+,ay:360,az:20$' ||
        fail "title '$(title)' after a click on slider 3's groove"
    ok "dragging a thumb and clicking a groove set the title: $(title)"

    xs_cmd wmctrl -i -c "$WIN" || fail "wmctrl cannot ask the window to close"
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
    xs_need xmessage
    start_x
    launch escape
    find_window
    xmessage -name polyhedra-other -geometry +0+0 "another window" >/dev/null 2>&1 &
    xs_track "$!"
    local other
    other=$(xs_class_window polyhedra-other) || fail "the other window did not appear"
    activate "$other"
    running || fail "the program ended early"
    local t0
    t0=$(now_ms)
    xs_cmd xdotool keydown Escape
    xs_wait_until 2000 ended
    xs_cmd xdotool keyup Escape
    expect_end 0 0
    expect_quiet
    ok "Escape held in another window ends the program after $(($(end_ms) - t0)) ms," \
        "status 0"
}

case_no_display() {
    local c setting expected
    for c in "DISPLAY=:9731|cannot open the display" \
        "DISPLAY=|cannot open the display" \
        "DISPLAY=localhost:9731|cannot open the display" \
        "QT_QPA_PLATFORM=no-such|the platform \"no-such\" is not supported; QT_QPA_PLATFORM may name xcb or wayland"; do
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

xs_begin gui
# Without a runtime directory from the session the program must still say nothing.
unset XDG_RUNTIME_DIR
xs_need convert xlogo
[ -x "$APP" ] || fail "no program at $APP"
[ -x "$CANVAS_CHECK" ] || fail "no canvas_check at $CANVAS_CHECK"
case "$CASE" in
    window) case_window ;;
    escape) case_escape ;;
    no-display) case_no_display ;;
    scaled) case_scaled ;;
    small) case_small ;;
    resized) case_resized ;;
    monitors) case_monitors ;;
    i3) case_i3 ;;
    *) echo "unknown case $CASE" >&2; exit 2 ;;
esac
