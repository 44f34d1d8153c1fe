#!/usr/bin/env bash
# The program's window on the desktop, with no D-Bus session bus:
#   window_test.sh PROGRAM ICON_DIR DESKTOP_ENTRY
# - the window's icon (_NET_WM_ICON) holds the project's icon: the 16 x 16 one pixel for pixel
#   as the PNG made from the SVG, and the larger sizes;
# - WM_CLASS's class is the desktop entry's StartupWMClass, so docks match window and launcher;
# - nothing is printed, and once the program has ended no process it caused to start (Qt's
#   autolaunched bus) is still running.
set -euo pipefail
program=$1 icons=$2 entry=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/testing/x_session.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb openbox xprop wmctrl xwininfo convert python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh: ensure_packages gui)"
done

xs_begin desktop
xs_start_server $(seq 150 159)
xs_start_wm

# No session bus anywhere: no address, and a runtime directory of our own without one.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$XS_DIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Every process the program starts inherits this, however far it detaches.
mark="POLYHEDRA_DESKTOP_TEST=$$-$RANDOM"
export "${mark?}"
export QT_QPA_PLATFORM=xcb

xs_launch app "$program"
win=$(xs_window "$XS_LAUNCHED") || fail "no window: $(cat "$XS_DIR/app.err")"

wm_class=$(timeout 5 xprop -id "$win" -notype WM_CLASS | sed -n 's/^WM_CLASS = "\(.*\)", "\(.*\)"$/\2/p')
startup=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$startup" ] || fail "$entry has no StartupWMClass"
[ "$wm_class" = "$startup" ] || fail "WM_CLASS class '$wm_class', the desktop entry's StartupWMClass '$startup'"

timeout 5 xprop -id "$win" -notype 32c _NET_WM_ICON >"$XS_DIR/icon.txt"
timeout 10 convert "$icons/16.png" -depth 8 rgba:"$XS_DIR/16.rgba"
python3 - "$XS_DIR/icon.txt" "$XS_DIR/16.rgba" <<'PY' || fail "the window's icon is not the project's"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
icons, at = {}, 0
while at + 2 <= len(values):
    w, h = values[at], values[at + 1]
    icons[(w, h)] = values[at + 2:at + 2 + w * h]
    at += 2 + w * h
print("icon sizes:", sorted(icons))
for size in (16, 32, 48, 128):
    assert (size, size) in icons, f"no {size} x {size} icon"
png = open(sys.argv[2], "rb").read()
want = [png[i + 3] << 24 | png[i] << 16 | png[i + 1] << 8 | png[i + 2] for i in range(0, len(png), 4)]
# Fully transparent pixels may carry any colour.
got = icons[(16, 16)]
for g, w in zip(got, want):
    assert (g >> 24) == (w >> 24) and ((g >> 24) == 0 or g == w), f"{g:08x} != {w:08x}"
PY

kill -TERM "$XS_LAUNCHED"
status=$(xs_wait_exit app 10000) || fail "the program did not end after SIGTERM"
[ "$status" = 0 ] || fail "the program ended with status $status"
[ ! -s "$XS_DIR/app.err" ] || fail "the program said: $(cat "$XS_DIR/app.err")"

# Anything still running with the mark that is not this shell or one of its children was
# started by the program, however it detached.
left=""
for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "$mark" || continue
    parent=$(awk '/^PPid:/ { print $2 }' "$proc/status" 2>/dev/null) || continue
    [ "$pid" = $$ ] || [ "$parent" = $$ ] && continue
    left="$left $pid:$(cat "$proc/comm" 2>/dev/null)"
    XS_PIDS+=("$pid")  # ended by the harness's teardown
done
[ -z "$left" ] || fail "processes the program started are still running:$left"
echo "window icon, WM_CLASS '$wm_class' and no process left behind: passed"
