# Helpers for scripts that drive the program in a Wayland session of their own: a headless sway
# (wlroots, pixman renderer, no input devices) with a runtime directory of its own, run with
# its clients as an unprivileged user when we are root (sway refuses root). Sourced after
# testing/x_session.sh, whose work folder, launches, exit waits and teardown it uses. Provides:
#   ws_need_tools             every tool the session needs, or false naming the missing ones
#   ws_begin NAME             xs_begin, and the user the session runs as
#   ws_start_sway [SCALE...]  sway on a headless output (1280 x 1024 logical) at each SCALE
#                             (default one at 1), HEADLESS-1 to -N from the left; sets
#                             WS_SWAY_PID, WS_RUNTIME, WS_DISPLAY, WS_IPC
#   ws_start_kwin SCALE [WxH] KWin's virtual backend (QPainter, no OpenGL) on one output of WxH
#                             device pixels (default 1920x1080) at SCALE; sets WS_KWIN_PID,
#                             WS_RUNTIME, WS_DISPLAY (no WS_IPC: the ws_node family is sway's)
#   ws_start_keyboard         the one long-lived wtype that gives the seat its keyboard
#   ws_as COMMAND...          a command as the session's user, in the session's environment
#   ws_launch NAME PROGRAM [VAR=VALUE...]
#                             xs_launch of PROGRAM as the session's user with a session
#                             environment (no DISPLAY) and the variables given, from a
#                             copy of its own for the run NAME
#   ws_window PID             waits for PID's window, drawn; its sway node (JSON) in WS_NODE
#   ws_node / ws_title        the node of PID now, and its title
#   ws_wait_title PID TEXT MS waits for that title
#   ws_keys ARGS...           wtype ARGS (e.g. -k Right), for the window with the keyboard
#   ws_grab_canvas PID FILE [SCALE]
#                             the canvas (top 640 x 480 of the client area) as a PNG, in the
#                             output's device pixels (at SCALE of them a logical pixel, where
#                             that is not the output's whole wl_output scale: sway's fractional)
#   ws_canvas_buffers PID W H PREFIX
#                             the two W x H pictures of PID's canvas, as they are in its own
#                             shared memory now, in PREFIX0.rgb and PREFIX1.rgb (8-bit R, G, B)
#   ws_show_logs              the tails of what the programs and the compositor wrote
# Every command has a timeout; every process is ended by pid in xs_cleanup.

WS_USER_ID=65534  # nobody, when we are root
WS_TOOLS="sway swaymsg grim wtype jq setpriv convert timeout"

ws_need_tools() {
    local t missing=""
    for t in $WS_TOOLS; do command -v "$t" >/dev/null || missing="$missing $t"; done
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
        missing="$missing qt6-wayland(libqwayland-generic.so)"
    [ -z "$missing" ] && return 0
    echo "missing for the Wayland session:$missing (scripts/deps.sh group wayland installs them)"
    return 1
}

ws_begin() {
    xs_begin "$1"
    # The session's user must reach its runtime directory and the programs copied here.
    chmod 711 "$XS_DIR"
    WS_AS=()
    if [ "$(id -u)" -eq 0 ]; then
        WS_AS=(setpriv "--reuid=$WS_USER_ID" "--regid=$WS_USER_ID" --clear-groups)
    fi
}

ws_as() {
    env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" \
        WAYLAND_DISPLAY="$WS_DISPLAY" SWAYSOCK="$WS_IPC" "${WS_AS[@]}" "$@"
}

ws_msg() { ws_as timeout 5 swaymsg -s "$WS_IPC" "$@"; }

ws_sway_ready() {
    local s
    kill -0 "$WS_SWAY_PID" 2>/dev/null || return 1
    for s in "$WS_RUNTIME"/wayland-[0-9]; do [ -S "$s" ] && WS_DISPLAY=$(basename "$s"); done
    for s in "$WS_RUNTIME"/sway-ipc.*.sock; do [ -S "$s" ] && WS_IPC=$s; done
    [ -n "${WS_DISPLAY:-}" ] && [ -n "${WS_IPC:-}" ] && ws_msg -t get_outputs >/dev/null 2>&1
}

ws_start_sway() {
    local scales=("${@:-1}") i x=0
    WS_RUNTIME=$XS_DIR/wayland-runtime
    WS_DISPLAY="" WS_IPC=""
    mkdir -m 700 "$WS_RUNTIME"
    [ ${#WS_AS[@]} -eq 0 ] || chown "$WS_USER_ID:$WS_USER_ID" "$WS_RUNTIME"
    # Each output 1280 x 1024 logical pixels, side by side from the left.
    for ((i = 0; i < ${#scales[@]}; i++)); do
        awk -v n=$((i + 1)) -v s="${scales[i]}" -v x=$x 'BEGIN {
            printf "output HEADLESS-%d resolution %dx%d position %d 0 scale %s\n", n,
                1280 * s, 1024 * s, x, s }'
        x=$((x + 1280))
    done >"$XS_DIR/sway.config"
    cat >>"$XS_DIR/sway.config" <<EOF
xwayland disable
default_border normal
default_floating_border normal
focus_follows_mouse no
EOF
    chmod 644 "$XS_DIR/sway.config"
    # exec: the pid recorded is sway's own.
    (exec env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=${#scales[@]} "${WS_AS[@]}" sway -c "$XS_DIR/sway.config" \
        >"$XS_DIR/sway.log" 2>&1) &
    WS_SWAY_PID=$!
    disown "$WS_SWAY_PID"  # killed on purpose by some tests: no job report for it
    xs_track "$WS_SWAY_PID"
    for ((i = 0; i < 250; i++)); do
        ws_sway_ready && return 0
        kill -0 "$WS_SWAY_PID" 2>/dev/null || break
        sleep 0.02
    done
    echo "sway did not start:" >&2
    tail -n 20 "$XS_DIR/sway.log" >&2
    return 1
}

# Debian's kwin_wayland carries a file capability (cap_sys_resource) that some sandboxes refuse
# to run; a copy has none. KWin itself is a Qt program: on the offscreen platform it needs no
# display of its own.
ws_start_kwin() {
    local scale=$1 size=${2:-1920x1080} i
    command -v kwin_wayland >/dev/null || {
        echo "missing for the KWin session: kwin_wayland (scripts/deps.sh group wayland)" >&2
        return 1
    }
    WS_RUNTIME=$XS_DIR/wayland-runtime
    WS_DISPLAY=wayland-kwin WS_IPC=""
    mkdir -m 700 "$WS_RUNTIME"
    [ ${#WS_AS[@]} -eq 0 ] || chown "$WS_USER_ID:$WS_USER_ID" "$WS_RUNTIME"
    mkdir -p -m 755 "$XS_DIR/bin"
    cp "$(command -v kwin_wayland)" "$XS_DIR/bin/kwin_wayland"
    (exec env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" \
        KWIN_COMPOSE=Q QT_QPA_PLATFORM=offscreen "${WS_AS[@]}" "$XS_DIR/bin/kwin_wayland" \
        --virtual --width "${size%x*}" --height "${size#*x}" --scale "$scale" \
        --socket "$WS_DISPLAY" >"$XS_DIR/kwin.log" 2>&1) &
    WS_KWIN_PID=$!
    disown "$WS_KWIN_PID"
    xs_track "$WS_KWIN_PID"
    for ((i = 0; i < 500; i++)); do
        [ -S "$WS_RUNTIME/$WS_DISPLAY" ] && return 0
        kill -0 "$WS_KWIN_PID" 2>/dev/null || break
        sleep 0.02
    done
    echo "kwin_wayland did not start:" >&2
    tail -n 20 "$XS_DIR/kwin.log" >&2
    return 1
}

# One wtype that stays for the session: without a keyboard on the seat, each separate wtype
# run brings its own, and the first key of a new keyboard can be lost.
ws_start_keyboard() {
    (exec env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$WS_RUNTIME" WAYLAND_DISPLAY="$WS_DISPLAY" \
        "${WS_AS[@]}" wtype -s 3600000 >"$XS_DIR/wtype.log" 2>&1) &
    xs_track "$!"
    disown "$!"
}

ws_keys() { ws_as timeout 10 wtype "$@"; }

ws_launch() {
    local name=$1 program=$2 copy
    shift 2
    # A copy the session's user can run wherever the build tree is, one for each run's name:
    # two programs of the same file name (an old build and a new) are each run as themselves.
    copy="$XS_DIR/bin/$name/$(basename "$program")"
    mkdir -p -m 755 "$XS_DIR/bin" "$XS_DIR/bin/$name"
    install -m 755 "$program" "$copy"
    {
        echo '#!/bin/sh'
        printf 'exec'
        printf ' %q' env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" \
            WAYLAND_DISPLAY="$WS_DISPLAY" XDG_SESSION_TYPE=wayland "$@" "${WS_AS[@]}" "$copy"
        echo
    } >"$XS_DIR/$name.run"
    chmod 700 "$XS_DIR/$name.run"
    xs_launch "$name" "$XS_DIR/$name.run"
}

# The sway node of PID's window, or nothing.
ws_node() {
    ws_msg -t get_tree 2>/dev/null |
        jq -c --argjson pid "$1" 'first(.. | objects | select(.pid? == $pid))' 2>/dev/null
}

ws_title() { ws_node "$1" | jq -r '.name // empty'; }

# Waits up to 10 s for PID's window with its decoration in place: until then sway reports a
# rectangle with nothing drawn in it. False at once when the process has gone.
ws_window() {
    local pid=$1 i
    for ((i = 0; i < 500; i++)); do
        kill -0 "$pid" 2>/dev/null || return 1
        WS_NODE=$(ws_node "$pid")
        [ -n "$WS_NODE" ] && [ "$(jq '.deco_rect.height' <<<"$WS_NODE")" -gt 0 ] && return 0
        sleep 0.02
    done
    return 1
}

ws_title_is() { [ "$(ws_title "$1")" = "$2" ]; }
ws_wait_title() { xs_wait_until "$3" ws_title_is "$1" "$2"; }

ws_grab_canvas() {
    local geometry scale=()
    geometry=$(ws_node "$1" |
        jq -r '"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) 640x480"') || return 1
    [ -z "${3:-}" ] || scale=(-s "$3")
    ws_as timeout 10 grim "${scale[@]}" -g "$geometry" - >"$2" 2>>"$XS_DIR/grim.log" && [ -s "$2" ]
}

# The pictures are in the one shared file the program maps for its canvas, each on pages of its
# own, as XRGB8888 (B, G, R, X in memory).
ws_canvas_buffers() {
    local pid=$1 width=$2 height=$3 prefix=$4 range slot i
    range=$(grep -m1 ' /memfd:polyhedra-canvas' "/proc/$pid/maps" | cut -d' ' -f1) || return 1
    slot=$(((width * height * 4 + 4095) / 4096 * 4096))
    timeout 10 cat "/proc/$pid/map_files/$range" >"$prefix.raw" || return 1
    [ "$(stat -c %s "$prefix.raw")" -eq $((2 * slot)) ] || return 1
    for i in 0 1; do
        dd if="$prefix.raw" iflag=skip_bytes,count_bytes skip=$((i * slot)) \
            count=$((width * height * 4)) status=none |
            timeout 10 convert -size "${width}x$height" -depth 8 bgra:- -alpha off -depth 8 \
                "rgb:$prefix$i.rgb" || return 1
    done
}

ws_show_logs() {
    local f
    [ -n "${XS_DIR:-}" ] || return 0
    for f in "$XS_DIR"/*.err "$XS_DIR"/*.log; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):"; tail -c 2000 "$f"; }
    done
}
