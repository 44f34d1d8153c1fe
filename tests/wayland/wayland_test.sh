#!/usr/bin/env bash
# The program on Wayland, natively (no DISPLAY, no XWayland), in a headless sway of the test's
# own, with wtype as the keyboard, grim for screenshots and sway's tree for the window.
#
# Usage: wayland_test.sh CASE PROGRAM CANVAS_CHECK
#   CASE  window           caption, app_id, client size 640x540, floating and fixed, pictures
#                          equal to polyhedra-render's, slider keys -> titles, the close request -> 0
#         escape           Escape held in the window -> 0
#         sigterm          SIGTERM -> 0, in the session's platform and in QT_QPA_PLATFORM=wayland
#         compositor-KILL  the compositor killed (or shut down, TERM) -> exit 1 within a
#         compositor-TERM  second, with the program's one line on stderr
#         no-compositor    no compositor, Wayland asked for or the session's own -> exit 1,
#                          one line
#         runtime-dir      a runtime directory open to others, or another user's -> a window
#         scale2           on an output at scale 2 each picture pixel is a sharp 2 x 2 block,
#                          shown from the program's own 1280x960 buffers at buffer scale 2
#         subsurface       the canvas is a sub-surface of the window's, shown from the program's
#                          own 640x480 XRGB8888 shared-memory buffers with the boxes where each
#                          picture changed damaged, taking no input; no OpenGL implementation is
#                          loaded
#         covered          covered by another window, or moved to a hidden workspace, and
#                          shown again: the canvas shows the current picture
#         first-frame      grabbed every 50 ms from before the start, the window's first frame
#                          on the screen and each one after show a picture on the canvas
#         two-outputs      outputs at scales 1, 2 and 1.5: moved onto each and back, the canvas
#                          shows the pictures at each one's scale, from buffers at that scale
#         scale-storm      the output's scale changed 100 times a second: the pictures keep
#                          their pace, the buffers stay within the largest scale's size
#         tiled1, tiled2   tiled by sway at scale 1 or 2, then split with another window, then
#                          resized, then full screen: the window fills its tile, the canvas shows the pictures in
#                          its middle at the largest scale that fits; floated again, 640x540
#         scale1.5         on sway at 1.5 (no preferred scale), the screen shows the renderer's
#                          picture at 1.5 from the program's 960x720 buffers through a viewport
#         kwin-SCALE       under KWin at 1.25, 1.5 or 2: the canvas's own two buffers are
#                          round(640 SCALE) x round(480 SCALE), through a viewport at 640x480
#                          (at buffer scale 2 at 2), holding polyhedra-render's pictures at SCALE
#   PROGRAM  the program; CANVAS_CHECK  the screenshot matcher (testing/) from the same build
# Exit status: 0 passed, 1 failed (a missing tool is a failure).
set -uo pipefail
here=$(dirname "$0")
. "$here/../../testing/x_session.sh"
. "$here/../../testing/wayland_session.sh"

CASE=${1:?case}
APP=${2:?program}
CANVAS_CHECK=${3:?canvas_check}
CAPTION='Icosahedron+Dodecahedron'
APP_ID=io.github.polyhedra.Polyhedra
LOST='polyhedra: lost the connection to the display'
MAX_FRAMES=300  # the most pictures after a known state a screenshot is compared with

fail() {
    echo "FAIL [$CASE]: $*"
    ws_show_logs
    exit 1
}
ok() { echo "ok [$CASE]: $*"; }

ws_need_tools || exit 1
ws_begin wayland

# start NAME [VAR=VALUE...]: a run of the program with its window, in APP_PID and NODE.
start() {
    local name=$1
    shift
    T0=$(now_ms)
    ws_launch "$name" "$APP" "$@"
    APP_PID=$XS_LAUNCHED
    ws_window "$APP_PID" ||
        fail "no window within 10 s ($(xs_running "$name" && echo running ||
            xs_describe_status "$(cat "$XS_DIR/$name.status")"))"
    NODE=$WS_NODE
}

field() { jq -r "$1" <<<"$NODE"; }

# new_pictures N: the canvas shows N new pictures one after another, each within 3 s: the
# program's loop has gone round since, with what the compositor had sent it by then.
new_pictures() {
    local left=$1 last now deadline
    ws_grab_canvas "$APP_PID" "$XS_DIR/seen.png" || fail "grim took no screenshot"
    last=$(md5sum <"$XS_DIR/seen.png")
    while [ "$left" -gt 0 ]; do
        deadline=$(($(now_ms) + 3000))
        while :; do
            ws_grab_canvas "$APP_PID" "$XS_DIR/seen.png" || fail "grim took no screenshot"
            now=$(md5sum <"$XS_DIR/seen.png")
            [ "$now" != "$last" ] && break
            [ "$(now_ms)" -lt "$deadline" ] || fail "the canvas showed no new picture in 3 s"
            sleep 0.02
        done
        last=$now left=$((left - 1))
    done
}

# expect_end NAME MS STATUS: the run ends within MS with STATUS.
expect_end() {
    local status
    status=$(xs_wait_exit "$1" "$2") || fail "the program still runs $2 ms later"
    [ "$status" -eq "$3" ] || fail "$(xs_describe_status "$status"), expected exit status $3"
}

# expect_stderr NAME [LINE]: stdout empty; stderr empty, or exactly the one line LINE.
expect_stderr() {
    [ ! -s "$XS_DIR/$1.out" ] || fail "the program wrote on stdout"
    if [ $# -eq 1 ]; then
        [ ! -s "$XS_DIR/$1.err" ] || fail "the program wrote on stderr"
    else
        [ "$(cat "$XS_DIR/$1.err")" = "$2" ] && [ "$(wc -l <"$XS_DIR/$1.err")" -eq 1 ] ||
            fail "stderr is '$(head -c 600 "$XS_DIR/$1.err")', expected the one line '$2'"
    fi
}

expect_title() {
    ws_wait_title "$APP_PID" "$1" 3000 || fail "title '$(ws_title "$APP_PID")', expected '$1'"
}

# expect_picture_from AX,AY,AZ SINCE_MS [SCALE]: the canvas shows, pixel for pixel (each a
# SCALE x SCALE block of equal device pixels), one of the pictures the program draws from that
# state on, the state having been taken no earlier than SINCE_MS: one of the first
# (now - SINCE_MS) / 50 + 3. Screenshots are taken until one matches, for up to 3 s after the
# first (at least two: under load one can take longer than that).
expect_picture_from() {
    local scale=${3:-1} shot="$XS_DIR/shot.png" picture="$XS_DIR/picture.png" deadline="" n
    while :; do
        ws_grab_canvas "$APP_PID" "$shot" || fail "grim took no screenshot"
        # Counted once the screenshot is taken: it may hold a picture drawn while it was taken.
        n=$((($(now_ms) - $2) / 50 + 3))
        [ "$n" -le "$MAX_FRAMES" ] || fail "$n pictures to compare: the test is too slow"
        timeout 10 convert "$shot" -alpha off -sample "$((100 / scale))%" "$picture" ||
            fail "cannot read the screenshot"
        if [ "$scale" -ne 1 ]; then
            [ "$(identify -format '%wx%h' "$shot")" = "$((640 * scale))x$((480 * scale))" ] ||
                fail "the canvas is $(identify -format '%wx%h' "$shot") device pixels"
            timeout 10 convert "$picture" -scale "$((100 * scale))%" "$XS_DIR/blocks.png"
            [ "$(identify -format '%#' "$XS_DIR/blocks.png")" = \
                "$(convert "$shot" -alpha off png:- | identify -format '%#' -)" ] || {
                cp "$shot" "/tmp/polyhedra-wayland-blurred-$$.png"
                fail "the pixels are not ${scale}x$scale blocks (kept in" \
                    "/tmp/polyhedra-wayland-blurred-$$.png)"
            }
        fi
        timeout 10 convert "$picture" -depth 8 "rgb:$XS_DIR/picture.rgb" ||
            fail "cannot convert the screenshot"
        xs_match_picture "$CANVAS_CHECK" "$XS_DIR/picture.rgb" "$1" "$n" &&
            { FRAME=$XS_FRAME; return 0; }
        [ $? -eq 1 ] || fail "canvas_check failed: $XS_MATCH"
        [ -n "$deadline" ] || deadline=$(($(now_ms) + 3000))
        [ "$(now_ms)" -lt "$deadline" ] || break
    done
    cp "$shot" "/tmp/polyhedra-wayland-unmatched-$$.png"
    fail "the canvas shows none of the first $n pictures from $1 (screenshot kept in" \
        "/tmp/polyhedra-wayland-unmatched-$$.png)"
}

case_window() {
    ws_start_sway || fail "no compositor"
    ws_start_keyboard
    start window
    ok "window drawn $(($(now_ms) - T0)) ms after the start"
    grep -qz '^DISPLAY=' "/proc/$APP_PID/environ" && fail "the program was given a DISPLAY"
    [ "$(field .shell)" = xdg_shell ] || fail "the window is $(field .shell), not xdg_shell"
    [ "$(field .name)" = "$CAPTION" ] || fail "caption '$(field .name)'"
    [ "$(field .app_id)" = "$APP_ID" ] || fail "app_id '$(field .app_id)', expected $APP_ID"
    [ "$(field '"\(.geometry.width)x\(.geometry.height)"')" = 640x540 ] ||
        fail "client area $(field '"\(.geometry.width)x\(.geometry.height)"')"
    [ "$(field .type)" = floating_con ] || fail "sway tiles the window ($(field .type))"
    ok "native xdg_shell window '$CAPTION', app_id $APP_ID, 640x540, floated by sway"

    expect_picture_from 0,0,0 "$T0"
    ok "the first pictures equal polyhedra-render's from 0,0,0 (picture $FRAME)"

    ws_keys -k Right
    expect_title "ax:1,ay:0,az:0"
    local t1
    t1=$(now_ms)
    ws_keys -k Tab -k End
    expect_title "ax:1,ay:360,az:0"
    expect_picture_from 1,360,0 "$t1"
    ok "slider keys set the title; the picture is polyhedra-render's from 1,360,0 (picture $FRAME)"
    ws_keys -k Tab -k Prior -M shift -k Tab -k Tab -m shift -k Home
    expect_title "ax:0,ay:360,az:10"
    ok "Tab, Shift+Tab, Page Up and Home"

    # Asked for another size, the window keeps its own.
    ws_msg "[pid=$APP_PID] resize set 800 700" >/dev/null
    new_pictures 2
    NODE=$(ws_node "$APP_PID")
    [ "$(field '"\(.geometry.width)x\(.geometry.height)"')" = 640x540 ] ||
        fail "resized to $(field '"\(.geometry.width)x\(.geometry.height)"')"
    ok "a resize request leaves the client area at 640x540"

    ws_msg "[pid=$APP_PID] kill" >/dev/null || fail "sway cannot ask the window to close"
    expect_end window 3000 0
    expect_stderr window
    ok "the close request ends the program with status 0, nothing on stdout or stderr"
}

case_escape() {
    ws_start_sway || fail "no compositor"
    ws_start_keyboard
    start escape
    ws_keys -P Escape -s 300 -p Escape
    expect_end escape 2000 0
    expect_stderr escape
    ok "Escape held in the window ends the program with status 0"
}

case_sigterm() {
    ws_start_sway || fail "no compositor"
    local run=0 asked
    for asked in XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland; do
        run=$((run + 1))
        start "sigterm$run" "$asked"
        kill -TERM "$APP_PID"
        expect_end "sigterm$run" 2000 0
        expect_stderr "sigterm$run"
        ok "$asked: SIGTERM ends the program with status 0"
    done
}

case_compositor() {
    ws_start_sway || fail "no compositor"
    start app
    new_pictures 2
    xs_running app || fail "the program ended by itself"
    local t0
    t0=$(now_ms)
    kill "-$1" "$WS_SWAY_PID"
    expect_end app 5000 1
    local took=$(($(cat "$XS_DIR/app.end") - t0))
    [ "$took" -le 1000 ] || fail "the program took $took ms to end"
    expect_stderr app "$LOST"
    ok "the compositor ended by SIG$1: status 1 after $took ms, one line: $LOST"
}

case_no_compositor() {
    WS_RUNTIME=$XS_DIR/wayland-runtime WS_DISPLAY=wayland-1
    mkdir -m 700 "$WS_RUNTIME"
    [ ${#WS_AS[@]} -eq 0 ] || chown "$WS_USER_ID:$WS_USER_ID" "$WS_RUNTIME"
    local run=0 asked
    for asked in QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland; do
        run=$((run + 1))
        ws_launch "none$run" "$APP" "$asked"
        expect_end "none$run" 5000 1
        expect_stderr "none$run" "polyhedra: cannot open the display"
        ok "no compositor, $asked: status 1, one line"
    done
}

case_runtime_dir() {
    ws_start_sway || fail "no compositor"
    chmod 755 "$WS_RUNTIME"
    local runs=(open)
    # Another user's directory, as under sudo -E: the program runs as root in nobody's session.
    [ ${#WS_AS[@]} -eq 0 ] || runs+=(foreign)
    local run
    for run in "${runs[@]}"; do
        local saved=("${WS_AS[@]}")
        [ "$run" = foreign ] && WS_AS=()
        start "$run"
        WS_AS=("${saved[@]}")
        [ "$(field .app_id)" = "$APP_ID" ] || fail "app_id '$(field .app_id)'"
        kill -TERM "$APP_PID"
        expect_end "$run" 2000 0
        expect_stderr "$run"
        ok "a runtime directory $([ "$run" = open ] && echo "open to others (0755)" ||
            echo "of another user"): a window, SIGTERM -> 0, nothing on stderr"
    done
}

# The protocol log of a run (WAYLAND_DEBUG=client), its requests only, in the program's order.
requests() { grep -o ' -> .*' "$XS_DIR/$1.err" | cut -c5-; }

# expect_own_canvas NAME WIDTH HEIGHT SCALE: in the run's protocol log (in $XS_DIR/requests) the
# canvas is a sub-surface of the window's surface at buffer scale SCALE (or, with SCALE
# "viewport", shown through a viewport at 640 x 480 logical pixels), with no input region,
# showing only the program's own two WIDTH x HEIGHT XRGB8888 (format 1) buffers. Sets window,
# canvas (the surfaces) and attached (the buffers attached to the canvas, one a line).
expect_own_canvas() {
    requests "$1" >"$XS_DIR/requests"
    window=$(sed -n 's/^xdg_wm_base@[0-9]*\.get_xdg_surface(new id xdg_surface@[0-9]*, \(wl_surface@[0-9]*\))$/\1/p' \
        "$XS_DIR/requests" | head -1)
    canvas=$(sed -n "s/^wl_subcompositor@[0-9]*\.get_subsurface(new id wl_subsurface@[0-9]*, \(wl_surface@[0-9]*\), $window)\$/\1/p" \
        "$XS_DIR/requests" | head -1)
    [ -n "$window" ] && [ -n "$canvas" ] ||
        fail "no sub-surface of the window's surface (${window:-none}) in the protocol log"
    grep -qx "$canvas\.set_input_region(wl_region@[0-9]*)" "$XS_DIR/requests" ||
        fail "the canvas's surface has an input region"
    if [ "$4" = viewport ]; then
        local viewport
        viewport=$(sed -n "s/^wp_viewporter@[0-9]*\.get_viewport(new id \(wp_viewport@[0-9]*\), $canvas)\$/\1/p" \
            "$XS_DIR/requests" | head -1)
        [ -n "$viewport" ] && grep -qx "$viewport\.set_destination(640, 480)" "$XS_DIR/requests" ||
            fail "the canvas's surface has no viewport of 640x480"
        ! grep -v "^$canvas\.set_buffer_scale(1)\$" "$XS_DIR/requests" |
            grep -q "^$canvas\.set_buffer_scale(" ||
            fail "the canvas's buffers are at $(grep "^$canvas\.set_buffer_scale(" "$XS_DIR/requests")"
    else
        grep -qx "$canvas\.set_buffer_scale($4)" "$XS_DIR/requests" ||
            fail "the canvas's buffers are not at scale $4"
        ! grep -q "^wp_viewporter@[0-9]*\.get_viewport(new id wp_viewport@[0-9]*, $canvas)" \
            "$XS_DIR/requests" || fail "the canvas's surface has a viewport at scale $4"
    fi
    local own
    own=$(sed -n "s/^wl_shm_pool@[0-9]*\.create_buffer(new id \(wl_buffer@[0-9]*\), [0-9]*, $2, $3, $(($2 * 4)), 1)\$/\1/p" \
        "$XS_DIR/requests" | sort -u)
    attached=$(sed -n "s/^$canvas\.attach(\(wl_buffer@[0-9]*\), 0, 0)\$/\1/p" "$XS_DIR/requests")
    [ "$(sort -u <<<"$attached" | wc -l)" -eq 2 ] && [ "$(sort -u <<<"$attached")" = "$own" ] ||
        fail "the canvas shows buffers '$(sort -u <<<"$attached" | tr '\n' ' ')', expected its" \
            "own two $2x$3: '$(tr '\n' ' ' <<<"$own")'"
}

case_scale2() {
    ws_start_sway 2 || fail "no compositor"
    start scaled WAYLAND_DEBUG=client
    expect_picture_from 0,0,0 "$T0" 2
    kill -TERM "$APP_PID"
    expect_end scaled 2000 0
    local window canvas attached
    expect_own_canvas scaled 1280 960 2
    ok "at scale 2 the canvas is 1280x960 device pixels, each picture pixel a sharp block" \
        "(picture $FRAME from 0,0,0), shown from the program's own two buffers at scale 2"
}


attached_at_least() { [ "$(grep -c '\.attach(' "$XS_DIR/$2.err")" -ge "$1" ]; }

case_subsurface() {
    ws_start_sway || fail "no compositor"
    start sub WAYLAND_DEBUG=client
    # Two dozen buffers attached, the window's own few among them.
    xs_wait_until 10000 attached_at_least 24 sub
    local mapped
    mapped=$(grep -oE '(libEGL_|libGLX_|_dri\.so|libLLVM|libgbm|libglapi)[^ ]*' \
        "/proc/$APP_PID/maps" | sort -u | tr '\n' ' ')
    kill -TERM "$APP_PID"
    expect_end sub 2000 0
    [ -z "$mapped" ] || fail "OpenGL's implementation is loaded: $mapped"
    local window canvas attached shown partial
    expect_own_canvas sub 640 480 1
    shown=$(wc -l <<<"$attached")
    [ "$shown" -ge 20 ] || fail "only $shown pictures within 10 s"
    # Each picture comes with the boxes where it differs (bands of rows the lines cross), inside
    # the picture; all but the first few damage well under all of it.
    local damaged
    read -r damaged partial < <(awk -v c="$canvas" '
        index($0, c ".") != 1 { next }
        index($0, c ".damage_buffer(") == 1 {
            box = $0; sub(/^[^(]*\(/, "", box); sub(/\)$/, "", box); split(box, v, ", ")
            if (v[1] < 0 || v[2] < 0 || v[3] <= 0 || v[4] <= 0 || v[1] + v[3] > 640 ||
                v[2] + v[4] > 480) bad = 1
            area += v[3] * v[4]
        }
        index($0, c ".commit()") == 1 && area > 0 {
            n++; if (area < 0.9 * 640 * 480) p++; area = 0
        }
        END { print (bad ? -1 : n), p + 0 }' "$XS_DIR/requests")
    [ "$damaged" -eq "$shown" ] || fail "$damaged damaged pictures for $shown shown (-1: a box" \
        "outside the picture)"
    [ "$partial" -ge $((shown - 3)) ] || fail "only $partial of $shown pictures damage less than all"
    # Qt paints the window itself only at the start, not for every picture.
    [ "$(grep -c "^$window\.attach(" "$XS_DIR/requests")" -le 3 ] ||
        fail "the window's own surface took $(grep -c "^$window\.attach(" "$XS_DIR/requests") buffers"
    ok "the canvas is a sub-surface of the window's, $shown pictures from its own two buffers," \
        "$partial with well under all of it damaged, no input region; no OpenGL implementation" \
        "loaded"
}

# expect_current NAME SINCE_MS: after the window has been out of sight since SINCE_MS, the
# canvas shows a picture drawn after then (any of the first before it would be stale).
# The compositor may show the last picture of before for a moment: looked at again for 3 s.
expect_current() {
    local stale=$((($2 - T0) / 50 + 3)) deadline=$(($(now_ms) + 3000))
    while :; do
        expect_picture_from 0,0,0 "$T0"
        [ "$FRAME" -gt "$stale" ] && break
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "$1: picture $FRAME, drawn before the window was out of sight (picture $stale)"
    done
    ok "$1, then shown again: the canvas shows picture $FRAME (out of sight after $stale)"
}

case_covered() {
    ws_start_sway || fail "no compositor"
    start covered
    # The pictures are counted from the first run's start, not the covering one's.
    local app=$APP_PID node=$NODE started=$T0 since
    since=$(now_ms)
    # A second window of the program, floated to the same place, covers the first.
    start cover
    [ "$(jq -c .rect <<<"$NODE")" = "$(jq -c .rect <<<"$node")" ] ||
        fail "the covering window is not over the first"
    sleep 1
    kill -TERM "$APP_PID"
    expect_end cover 2000 0
    APP_PID=$app T0=$started
    expect_current "covered by another window" "$since"
    since=$(now_ms)
    ws_msg "[pid=$APP_PID] move container to workspace 2" >/dev/null ||
        fail "sway cannot move the window"
    sleep 1
    ws_msg "[pid=$APP_PID] move container to workspace 1" >/dev/null ||
        fail "sway cannot move the window back"
    expect_current "on a hidden workspace" "$since"
}

# expect_buffer_picture AX,AY,AZ SINCE_MS SCALE: one of the canvas's two buffers, read from the
# program's own shared memory, holds one of the pictures drawn from that state on (as
# expect_picture_from counts them), each pixel of it as polyhedra-render draws at SCALE.
expect_buffer_picture() {
    local width height deadline=$(($(now_ms) + 5000)) n=0 i
    read -r width height < <(awk -v s="$3" 'function r(v) { return int(v + 0.5) }
        BEGIN { print r(640 * s), r(480 * s) }')
    while [ "$(now_ms)" -lt "$deadline" ]; do
        if ws_canvas_buffers "$APP_PID" "$width" "$height" "$XS_DIR/buffer"; then
            n=$((($(now_ms) - $2) / 50 + 3))
            [ "$n" -le "$MAX_FRAMES" ] || fail "$n pictures to compare: the test is too slow"
            for i in 0 1; do
                XS_MATCH=$(xs_cmd "$CANVAS_CHECK" "$XS_DIR/buffer$i.rgb" "$1" "$n" "$3") &&
                    { FRAME=$((${XS_MATCH#picture } + 1)); return 0; }
                [ $? -eq 1 ] || fail "canvas_check failed: $XS_MATCH"
            done
        fi
        sleep 0.1
    done
    fail "neither of the canvas's ${width}x$height buffers holds one of the first $n pictures" \
        "at scale $3 from $1 ($XS_MATCH)"
}

# expect_shot_from AX,AY,AZ SINCE_MS SCALE: as expect_picture_from, at a fractional SCALE: the
# screenshot in device pixels is the renderer's picture at SCALE, pixel for pixel.
expect_shot_from() {
    local shot="$XS_DIR/shot.png" deadline=$(($(now_ms) + 3000)) n=0
    while [ "$(now_ms)" -lt "$deadline" ]; do
        ws_grab_canvas "$APP_PID" "$shot" "$3" || fail "grim took no screenshot"
        n=$((($(now_ms) - $2) / 50 + 3))
        timeout 10 convert "$shot" -alpha off -depth 8 "rgb:$XS_DIR/shot.rgb" ||
            fail "cannot convert the screenshot"
        XS_MATCH=$(xs_cmd "$CANVAS_CHECK" "$XS_DIR/shot.rgb" "$1" "$n" "$3") &&
            { FRAME=$((${XS_MATCH#picture } + 1)); return 0; }
        [ $? -eq 1 ] || fail "canvas_check failed: $XS_MATCH"
    done
    cp "$shot" "/tmp/polyhedra-wayland-unmatched-$$.png"
    fail "the canvas shows none of the first $n pictures from $1 at scale $3 (screenshot" \
        "$(identify -format '%wx%h' "$shot") kept in /tmp/polyhedra-wayland-unmatched-$$.png)"
}

# Grabbed every 50 ms from before the start, the canvas shows, in the window's first frame on the
# screen and in each one after, one of the program's pictures: never a white or empty canvas.
case_first_frame() {
    ws_start_sway || fail "no compositor"
    local i frames=40
    mkdir -m 777 "$XS_DIR/frames"
    ws_as timeout 30 sh -c "for i in \$(seq -w $frames); do grim -t ppm \"$XS_DIR/frames/\$i.ppm\";
        sleep 0.05; done" 2>>"$XS_DIR/grim.log" &
    local grabs=$!
    # A frame or more before the start.
    xs_wait_until 5000 test -s "$XS_DIR/frames/01.ppm" || fail "grim took no screenshot"
    start first
    wait "$grabs"
    local geometry shown=0 frame
    geometry=$(jq -r '"640x480+\(.rect.x + .window_rect.x)+\(.rect.y + .window_rect.y)"' <<<"$NODE")
    for frame in "$XS_DIR"/frames/*.ppm; do
        timeout 10 convert "$frame" -crop "$geometry" +repage -depth 8 "rgb:$XS_DIR/frame.rgb" ||
            fail "cannot read $frame"
        [ -e "$XS_DIR/before.rgb" ] || { cp "$XS_DIR/frame.rgb" "$XS_DIR/before.rgb"; continue; }
        cmp -s "$XS_DIR/frame.rgb" "$XS_DIR/before.rgb" && [ "$shown" -eq 0 ] && continue
        shown=$((shown + 1))
        XS_MATCH=$(xs_cmd "$CANVAS_CHECK" "$XS_DIR/frame.rgb" 0,0,0 "$MAX_FRAMES") || {
            cp "$frame" "/tmp/polyhedra-wayland-frame-$$.ppm"
            fail "frame $(basename "$frame" .ppm) on the screen, the window's $shown, shows no" \
                "picture ($(convert "$frame" -crop "$geometry" +repage -format '%k colours' info:);" \
                "kept in /tmp/polyhedra-wayland-frame-$$.ppm)"
        }
    done
    [ "$shown" -ge 5 ] || fail "only $shown of $frames frames show the window"
    ok "each of the $shown frames that show the window, from its first, holds a picture"
}

# expect_tile WHAT SCALE: the window fills its tile (the client's last window geometry is sway's
# window rectangle), and the canvas above the three 20 px sliders shows, in device pixels, a
# picture drawn since the last state at the largest scale that fits, in its middle, black round
# it, and a later picture a moment after (sway goes on showing the pictures).
# tile_taken [NAME]: the client's last window geometry in the protocol log of run NAME (default
# tiled) is sway's window rectangle now (in TILE), and sway's tree holds the window's state (NODE).
tile_taken() {
    local last
    NODE=$(ws_node "$APP_PID")
    TILE=$(field '"\(.window_rect.width)x\(.window_rect.height)"')
    last=$(requests "${1:-tiled}" | sed -n 's/^xdg_surface@[0-9]*\.set_window_geometry(0, 0, \([0-9]*\), \([0-9]*\))$/\1x\2/p' |
        tail -1)
    [ "$last" = "$TILE" ]
}

expect_tile() {
    local what=$1 scale=$2 rect geometry shot="$XS_DIR/tile.png" picture width height i
    xs_wait_until 5000 tile_taken || fail "$what: the window is not $TILE, its tile"
    rect=$TILE
    width=$((${rect%x*} * scale)) height=$(((${rect#*x} - 60) * scale))
    picture=$(awk -v w="$width" -v h="$height" 'BEGIN { s = w / 640; if (h / 480 < s) s = h / 480
        printf "%.17g", s }')
    geometry=$(field '"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height - 60)"')
    local first=""
    for ((i = 0; i < 30; i++)); do
        ws_as timeout 10 grim -g "$geometry" - >"$shot" 2>>"$XS_DIR/grim.log" ||
            fail "grim took no screenshot"
        timeout 10 convert "$shot" -alpha off -depth 8 "rgb:$XS_DIR/tile.rgb" ||
            fail "cannot convert the screenshot"
        if XS_MATCH=$(xs_cmd "$CANVAS_CHECK" "$XS_DIR/tile.rgb" 0,0,0 "$MAX_FRAMES" "$picture" \
            "${width}x$height"); then
            [ -n "$first" ] || { first=$XS_MATCH; cp "$shot" "$XS_DIR/${what// /-}.png"; continue; }
            [ "$XS_MATCH" != "$first" ] && break
        else
            [ $? -eq 1 ] || fail "canvas_check failed: $XS_MATCH"
        fi
        sleep 0.1
    done
    [ -n "$first" ] || {
        cp "$shot" "/tmp/polyhedra-wayland-tile-$$.png"
        fail "$what: the ${width}x$height canvas does not show a picture at $picture in its" \
            "middle ($XS_MATCH; kept in /tmp/polyhedra-wayland-tile-$$.png)"
    }
    [ "$XS_MATCH" != "$first" ] || fail "$what: the canvas stays at $first"
    ok "$what: the window takes its ${rect} tile; the ${width}x$height canvas shows $first," \
        "then $XS_MATCH, at scale $picture in its middle"
}

# Tiled by sway at SCALE (1 or 2): the window takes the tile's size, split and resized too, and
# the screen's in full screen, and lays it out as on X11.
case_tiled() {
    local scale=$1
    ws_start_sway "$scale" || fail "no compositor"
    start tiled WAYLAND_DEBUG=client
    local app=$APP_PID
    ws_msg "[pid=$APP_PID] floating disable" >/dev/null || fail "sway cannot tile the window"
    expect_tile tiled "$scale"
    # Another window beside it: each takes half of the width.
    start other
    ws_msg "[pid=$APP_PID] floating disable" >/dev/null
    APP_PID=$app
    expect_tile split "$scale"
    ws_msg "[pid=$APP_PID] resize grow width 200 px" >/dev/null || fail "sway cannot resize it"
    expect_tile resized "$scale"
    ws_msg "[pid=$APP_PID] fullscreen enable" >/dev/null || fail "sway cannot fill the screen"
    expect_tile "full screen" "$scale"
    ws_msg "[pid=$APP_PID] fullscreen disable" >/dev/null
    xs_wait_until 5000 tile_taken && [ "$TILE" != 1280x1024 ] ||
        fail "out of full screen, the window is not in its tile again"
    # Floated again, it goes back to its own size.
    ws_msg "[pid=$APP_PID] floating enable" >/dev/null
    floated() { tile_taken && [ "$TILE" = 640x540 ]; }
    xs_wait_until 3000 floated || fail "floated again, the window is $TILE"
    ok "floated again, the window is 640x540"
}

# Outputs side by side at scales 1, 2 and 1.5: moved onto each and back, the window shows the
# pictures at each one's scale (sharp 2 x 2 blocks on the second, drawn at 1.5 on the third),
# from buffers of its own at that scale; then tiled, it takes its tile's size.
case_two_outputs() {
    ws_start_sway 1 2 1.5 || fail "no compositor"
    start two WAYLAND_DEBUG=client
    expect_picture_from 0,0,0 "$T0"
    ok "on HEADLESS-1 (scale 1): picture $FRAME"
    local output scale
    for output in HEADLESS-2 HEADLESS-3 HEADLESS-1; do
        scale=$(sed -n "s/^output $output .* scale //p" "$XS_DIR/sway.config")
        ws_msg "[pid=$APP_PID] move container to output $output" >/dev/null ||
            fail "sway cannot move the window to $output"
        # At even logical pixels, which are whole device pixels at 1.5 too.
        NODE=$(ws_node "$APP_PID")
        ws_msg "[pid=$APP_PID] move right $((($(field '.rect.x + .window_rect.x')) % 2)) px," \
            "move down $((($(field '.rect.y + .window_rect.y')) % 2)) px" >/dev/null
        new_pictures 2
        NODE=$(ws_node "$APP_PID")
        [ "$(field '"\(.window_rect.width)x\(.window_rect.height)"')" = 640x540 ] ||
            fail "on $output the window is $(field '"\(.window_rect.width)x\(.window_rect.height)"')"
        if [ "$scale" = 1.5 ]; then
            expect_shot_from 0,0,0 "$T0" "$scale"
            ok "moved onto $output (scale $scale): picture $FRAME drawn at $scale"
        else
            expect_picture_from 0,0,0 "$T0" "$scale"
            ok "moved onto $output (scale $scale): picture $FRAME, each pixel ${scale}x$scale"
        fi
    done
    # Scales changed, it still takes the size of a tile.
    ws_msg "[pid=$APP_PID] floating disable" >/dev/null || fail "sway cannot tile the window"
    tiled() { tile_taken two && [ "$TILE" != 640x540 ]; }
    xs_wait_until 5000 tiled || fail "tiled after the moves, the window is not $TILE, its tile"
    ok "tiled after the moves, it takes its $TILE tile"
    kill -TERM "$APP_PID"
    expect_end two 2000 0
    local window canvas attached
    requests two >"$XS_DIR/requests"
    grep -q "^wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, [0-9]*, 1280, 960, 5120, 1)\$" \
        "$XS_DIR/requests" || fail "no 1280x960 buffer for the output at scale 2"
    grep -q "^wl_surface@[0-9]*\.set_buffer_scale(2)\$" "$XS_DIR/requests" ||
        fail "no surface at buffer scale 2"
    [ "$(grep -c '^wl_subcompositor@[0-9]*\.get_subsurface(' "$XS_DIR/requests")" -eq 1 ] ||
        fail "the canvas's surface was made again"
    ok "the canvas took 1280x960 buffers at buffer scale 2 on the second output, on its one surface"
}

# The output's scale changed 100 times a second for 2 s (1.25, 2, 1.5 in turn): the pictures keep
# their pace, no buffer of the canvas's (XRGB8888, format 1) is larger than the largest scale's,
# and once it stops at 1.5 the screen
# shows the renderer's picture at 1.5.
case_scale_storm() {
    ws_start_sway 1.5 || fail "no compositor"
    start storm WAYLAND_DEBUG=client
    local t1 took
    t1=$(now_ms)
    ws_as timeout 20 sh -c "for i in \$(seq 67); do for s in 1.25 2 1.5; do
        swaymsg -s '$WS_IPC' output HEADLESS-1 scale \$s >/dev/null; sleep 0.006; done; done" ||
        fail "swaymsg could not change the scale"
    took=$(($(now_ms) - t1))
    xs_running storm || fail "the program ended: $(xs_describe_status "$(cat "$XS_DIR/storm.status")")"
    ok "201 changes of scale in $took ms"
    expect_shot_from 0,0,0 "$T0" 1.5
    local pictures=$((($(now_ms) - T0) / 50))
    [ "$FRAME" -ge $((pictures * 7 / 10)) ] ||
        fail "picture $FRAME after $(($(now_ms) - T0)) ms: the pictures lost their pace"
    ok "then the screen shows picture $FRAME at 1.5 after $(($(now_ms) - T0)) ms (about" \
        "$pictures at 20 a second)"
    kill -TERM "$APP_PID"
    expect_end storm 2000 0
    local largest
    requests storm >"$XS_DIR/requests"
    largest=$(sed -n 's/^wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, [0-9]*, \([0-9]*\), \([0-9]*\), [0-9]*, 1)$/\1 \2/p' \
        "$XS_DIR/requests" | awk '$1 * $2 > w * h { w = $1; h = $2 } END { print w "x" h }')
    [ "$largest" = 1280x960 ] || fail "the largest buffer is $largest, not 1280x960"
    [ "$(grep -c '^wl_subcompositor@[0-9]*\.get_subsurface(' "$XS_DIR/requests")" -eq 1 ] ||
        fail "the canvas's surface was made again"
    ok "the largest buffer is 1280x960 (scale 2); the canvas kept its one surface"
}

# On sway at 1.5, which names no preferred scale: the output's mode against its logical size
# gives it, and the screen shows the renderer's picture at 1.5, one buffer pixel a device pixel.
case_sway_fractional() {
    ws_start_sway 1.5 || fail "no compositor"
    start fractional WAYLAND_DEBUG=client
    expect_shot_from 0,0,0 "$T0" 1.5
    ok "the screen shows picture $FRAME from 0,0,0 at 1.5, 960x720 device pixels"
    kill -TERM "$APP_PID"
    expect_end fractional 2000 0
    local window canvas attached
    expect_own_canvas fractional 960 720 viewport
    ok "from the program's own two 960x720 buffers through a viewport at 640x480"
}

# On KWin at SCALE: the canvas's buffers are one device pixel each, at the compositor's
# preferred scale (a viewport at a fractional one, the buffer scale at a whole one), and hold
# polyhedra-render's pictures at that scale.
case_kwin() {
    local scale=$1 width height shape
    ws_start_kwin "$scale" || fail "no compositor"
    T0=$(now_ms)
    ws_launch kwin "$APP" WAYLAND_DEBUG=client
    APP_PID=$XS_LAUNCHED
    expect_buffer_picture 0,0,0 "$T0" "$scale"
    ok "a buffer of the canvas holds picture $FRAME from 0,0,0 at scale $scale"
    local first=$FRAME deadline=$(($(now_ms) + 5000))
    while [ "$FRAME" -le $((first + 10)) ] && [ "$(now_ms)" -lt "$deadline" ]; do
        expect_buffer_picture 0,0,0 "$T0" "$scale"
    done
    [ "$FRAME" -gt $((first + 10)) ] || fail "picture $FRAME 5 s later: the pictures do not go on"
    ok "and later picture $FRAME"
    kill -TERM "$APP_PID"
    expect_end kwin 2000 0
    read -r width height < <(awk -v s="$scale" 'function r(v) { return int(v + 0.5) }
        BEGIN { print r(640 * s), r(480 * s) }')
    shape=viewport
    [ "$scale" = 2 ] && shape=2
    local window canvas attached
    expect_own_canvas kwin "$width" "$height" "$shape"
    grep -q "^wp_fractional_scale_manager_v1@[0-9]*\.get_fractional_scale(new id wp_fractional_scale_v1@[0-9]*, $window)" \
        "$XS_DIR/requests" || fail "the window's scale is not asked for"
    ok "at KWin's scale $scale the canvas is shown from the program's own two ${width}x$height" \
        "buffers ($([ "$shape" = viewport ] && echo "through a viewport at 640x480" ||
            echo "at buffer scale 2"))"
}

case "$CASE" in
window) case_window ;;
escape) case_escape ;;
sigterm) case_sigterm ;;
compositor-KILL) case_compositor KILL ;;
compositor-TERM) case_compositor TERM ;;
no-compositor) case_no_compositor ;;
runtime-dir) case_runtime_dir ;;
scale2) case_scale2 ;;
subsurface) case_subsurface ;;
covered) case_covered ;;
kwin-*) case_kwin "${CASE#kwin-}" ;;
scale1.5) case_sway_fractional ;;
first-frame) case_first_frame ;;
two-outputs) case_two_outputs ;;
scale-storm) case_scale_storm ;;
tiled1) case_tiled 1 ;;
tiled2) case_tiled 2 ;;
*) echo "unknown case $CASE" >&2; exit 2 ;;
esac
echo "PASS [$CASE]"
