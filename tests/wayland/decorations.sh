#!/usr/bin/env bash
# Where the compositor draws no title bars (GNOME's; weston here, headless), the window's own
# title bar shows the caption and a close box, and nothing to minimise or maximise with. From
# one screenshot: weston on a plain background, so the window is the one thing on it.
# Usage: decorations.sh PROGRAM   (the screenshot is kept when POLYHEDRA_KEEP_SHOT names a file)
set -uo pipefail
here=$(dirname "$0")
. "$here/../../testing/x_session.sh"
. "$here/../../testing/wayland_session.sh"
APP=${1:?program}
BACKGROUND=#204060
TITLE_BAR=30  # TitleBar::BarHeight

fail() {
    echo "FAIL [decorations]: $*"
    ws_show_logs
    exit 1
}
for t in weston weston-screenshooter convert identify; do
    command -v "$t" >/dev/null || fail "missing tool $t (scripts/deps.sh group wayland installs it)"
done
ws_begin decorations
WS_RUNTIME=$XS_DIR/wayland-runtime WS_DISPLAY=wayland-9 WS_IPC=""
mkdir -m 700 "$WS_RUNTIME"
[ ${#WS_AS[@]} -eq 0 ] || chown "$WS_USER_ID:$WS_USER_ID" "$WS_RUNTIME"
cat >"$XS_DIR/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff${BACKGROUND#\#}
panel-position=none
EOF
chmod 644 "$XS_DIR/weston.ini"
# --debug offers the screenshooter to any client.
(exec env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" "${WS_AS[@]}" \
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
    --socket="$WS_DISPLAY" --config="$XS_DIR/weston.ini" --debug >"$XS_DIR/weston.log" 2>&1) &
xs_track "$!"
for ((i = 0; i < 250; i++)); do
    [ -S "$WS_RUNTIME/$WS_DISPLAY" ] && break
    sleep 0.02
done
[ -S "$WS_RUNTIME/$WS_DISPLAY" ] || fail "weston did not start"

ws_launch app "$APP"

# shoot: a screenshot of the whole output in $SHOT, and the window's box on it in W H X Y.
shoot() {
    rm -f "$WS_RUNTIME"/wayland-screenshot-*.png
    (cd "$WS_RUNTIME" && ws_as timeout 10 weston-screenshooter) >/dev/null 2>&1 || return 1
    SHOT=$(ls "$WS_RUNTIME"/wayland-screenshot-*.png 2>/dev/null | head -1)
    [ -n "$SHOT" ] || return 1
    read -r W H X Y < <(timeout 10 convert "$SHOT" -bordercolor "$BACKGROUND" -border 1 \
        -trim -format '%w %h %X %Y' info: | tr -d '+')
    # -border shifted every offset by one.
    X=$((X - 1)) Y=$((Y - 1))
}
deadline=$(($(now_ms) + 10000))
# Until the shell has drawn its background, the screenshot is one colour that is not ours.
until shoot && [ "$W" -lt 1024 ] && [ "$W" -ge 640 ] && [ "$H" -ge $((540 + TITLE_BAR)) ]; do
    xs_running app || fail "the program ended: $(xs_describe_status "$(cat "$XS_DIR/app.status")")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window on weston's screenshot within 10 s"
    sleep 0.1
done
[ -n "${POLYHEDRA_KEEP_SHOT:-}" ] && cp "$SHOT" "$POLYHEDRA_KEEP_SHOT"
[ "$W" -eq 640 ] && [ "$H" -eq $((540 + TITLE_BAR)) ] ||
    fail "the window is ${W}x$H with its title bar, expected 640x$((540 + TITLE_BAR)) (Qt's own" \
        "title bar and frame?)"

# colours REGION: how many colours the title bar shows in REGION (WxH+X+Y, from its corner).
colours() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    timeout 10 convert "$SHOT" -crop "${w}x$h+$((X + x))+$((Y + y))" +repage -unique-colors \
        -format '%w' info:
}
# The close box is the right-most 18 x 18, 8 from the right edge; the caption is centred.
[ "$(colours "18x18+$((640 - 26))+6")" -gt 1 ] || fail "the title bar shows no close box"
[ "$(colours "200x$TITLE_BAR+220+0")" -gt 1 ] || fail "the title bar shows no caption"
# Right of the caption and left of the close box, where other title bars put minimise and
# maximise, there is nothing.
[ "$(colours "150x$TITLE_BAR+$((640 - 26 - 150))+0")" -eq 1 ] ||
    fail "the title bar shows more than the caption and the close box"
echo "PASS [decorations]: the window's own title bar on weston: caption and close box only"
