#!/usr/bin/env bash
# The suite (the README's test command, in the ci tree the tests stage builds) run from a
# developer's desktop session, every test that starts a session (the pure computation tests,
# label pure, meet none: the tests stage runs them): from a Wayland one (a compositor's socket,
# wayland-0, listening in a runtime directory of the desktop's own, XDG_SESSION_TYPE=wayland,
# WAYLAND_DISPLAY set, no DISPLAY) and from an X11 one (DISPLAY an Xvfb of this stage's, the
# desktop's screen), side by side. Each desktop has a session bus, an accessibility bus and Qt
# settings too. The tests must pass from both, and nothing they start may reach the desktop:
# every connection to the desktop's sockets is recorded, and any is a failure, as is any X
# client on its screen or any file the runs leave in the source tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui a11y package
. testing/x_session.sh
require_tools python3 Xvfb

xs_begin desktops
build_preset ci  # the tests stage builds the same tree meanwhile, or has built it

# listen SOCKET LOG: a Unix socket that accepts and never answers; each connection's pid is
# appended to LOG.
listen() {
    python3 -c '
import socket, struct, sys
path, log = sys.argv[1:]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(64)
open(path + ".ready", "w").close()
held = []
while True:
    c, _ = s.accept()
    pid = struct.unpack("3i", c.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            who = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        who = "gone"
    with open(log, "a") as f:
        f.write("%s: pid %d (%s)\n" % (path, pid, who))
    held.append(c)
' "$1" "$2" &
    xs_track "$!"
    xs_wait_until 5000 test -e "$1.ready" ||
        { echo "the desktop's socket $1 does not listen" >&2; exit 1; }
}

# desktop NAME: the desktop's folder $XS_DIR/NAME with its home and runtime directory, and
# its session and accessibility buses listening.
desktop() {
    local d=$XS_DIR/$1
    mkdir -m 0700 "$d" "$d/home" "$d/runtime"
    : >"$d/connections"
    listen "$d/runtime/bus" "$d/connections"
    listen "$d/runtime/at-spi" "$d/connections"
}

desktop wayland
listen "$XS_DIR/wayland/runtime/wayland-0" "$XS_DIR/wayland/connections"

desktop x11
x11=$XS_DIR/x11
XS_XVFB_ARGS="-audit 4"  # each client's connection in the server's log, with its pid
xs_start_server 180 181 182 183 184 || exit 1
x11_display=$DISPLAY
x11_log=$XS_DIR/xvfb.log
x11_clients_before=$(grep -c ' connected ' "$x11_log" || true)
unset DISPLAY
: >"$x11/home/.Xauthority"

# from_desktop NAME VAR=VALUE...: ./test.sh with the desktop's environment, its output in
# $XS_DIR/NAME.log; the test preset ci-session leaves out the pure tests.
from_desktop() {
    local name=$1 d=$XS_DIR/$1
    shift
    env -i PATH="$PATH" HOME="$d/home" LANG=C.UTF-8 USER=developer LOGNAME=developer \
        XDG_RUNTIME_DIR="$d/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$d/runtime/bus" \
        AT_SPI_BUS_ADDRESS="unix:path=$d/runtime/at-spi" "$@" \
        POLYHEDRA_PRESET=ci POLYHEDRA_TEST_PRESET=ci-session ./test.sh >"$XS_DIR/$name.log" 2>&1
}

sources_before=$(git status --porcelain --untracked-files=all)
status=0
from_desktop wayland XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
    XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome WAYLAND_DISPLAY=wayland-0 \
    QT_QPA_PLATFORM=wayland QT_QPA_PLATFORMTHEME=gnome QT_IM_MODULE=ibus QT_SCALE_FACTOR=2 &
wayland_run=$!
from_desktop x11 XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE \
    DESKTOP_SESSION=plasma DISPLAY="$x11_display" XAUTHORITY="$x11/home/.Xauthority" \
    QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=kde QT_AUTO_SCREEN_SCALE_FACTOR=0 \
    QT_SCREEN_SCALE_FACTORS=2 QT_FONT_DPI=192 &
x11_run=$!

for run in wayland x11; do
    pid_var=${run}_run
    if wait "${!pid_var}"; then
        echo "== from the $run desktop: $(grep -E 'tests passed' "$XS_DIR/$run.log")"
    else
        echo "== FAILED from the $run desktop; its log:"
        cat "$XS_DIR/$run.log"
        status=1
    fi
done

for run in wayland x11; do
    if [ -s "$XS_DIR/$run/connections" ]; then
        echo "== reached the $run desktop's sockets:"
        cat "$XS_DIR/$run/connections"
        status=1
    fi
done
x11_clients=$(($(grep -c ' connected ' "$x11_log" || true) - x11_clients_before))
if [ "$x11_clients" -gt 0 ]; then
    echo "== $x11_clients X client(s) on the X11 desktop's screen $x11_display:"
    grep ' connected ' "$x11_log" | tail -n "$x11_clients"
    status=1
fi
if [ "$(git status --porcelain --untracked-files=all)" != "$sources_before" ]; then
    echo "== the runs changed the source tree:"
    diff <(echo "$sources_before") <(git status --porcelain --untracked-files=all) || true
    status=1
fi
[ "$status" -eq 0 ] && echo "== nothing reached either desktop or the source tree"
exit "$status"
