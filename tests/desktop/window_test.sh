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
for tool in Xvfb openbox xprop wmctrl xwininfo convert od; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh: ensure_packages gui)"
done

xs_begin desktop
xs_start_server $(seq 150 159)
xs_start_wm

# No session bus anywhere: the session has no address, and its runtime directory none.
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

# _NET_WM_ICON is width, height and then that many 0xAARRGGBB pixels, for each size in turn.
timeout 5 xprop -id "$win" -notype 32c _NET_WM_ICON |
    awk -F', *' '{ sub(/^[^=]*= */, ""); n = split($0, v, /, */)
        for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
            print "size", v[i] "x" v[i + 1]
            if (v[i] == 16 && v[i + 1] == 16)
                for (j = 0; j < 256; j++) printf "pixel %08x\n", v[i + 2 + j]
        } }' >"$XS_DIR/icon.txt"
sizes=$(awk '$1 == "size" { printf "%s ", $2 }' "$XS_DIR/icon.txt")
for size in 16 32 48 128; do
    case " $sizes" in *" ${size}x$size "*) ;; *) fail "no ${size} x ${size} window icon: $sizes" ;; esac
done
# The PNG's pixels as the same words; a fully transparent pixel may carry any colour.
timeout 10 convert "$icons/16.png" -depth 8 rgba:- | od -An -v -tx1 |
    awk '{ for (i = 1; i <= NF; i++) b[n++] = $i }
         END { for (p = 0; p < n; p += 4) print "pixel " b[p + 3] b[p] b[p + 1] b[p + 2] }' \
    >"$XS_DIR/png.txt"
paste -d' ' <(grep '^pixel' "$XS_DIR/icon.txt") "$XS_DIR/png.txt" | awk '
    { total++ } substr($2, 1, 2) != substr($4, 1, 2) || (substr($2, 1, 2) != "00" && $2 != $4) { bad++ }
    END { exit !(total == 256 && bad == 0) }' ||
    fail "the 16 x 16 window icon is not the project's icon ($icons/16.png)"

kill -TERM "$XS_LAUNCHED"
status=$(xs_wait_exit app 10000) || fail "the program did not end after SIGTERM"
[ "$status" = 0 ] || fail "the program ended with status $status"
[ ! -s "$XS_DIR/app.err" ] || fail "the program said: $(cat "$XS_DIR/app.err")"

# Anything still running with the mark that is not this shell or one of its children was
# started by the program, however it detached.
left=""
for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "$mark" || continue
    parent=$(awk '/^PPid:/ { print $2 }' "$proc/status" 2>/dev/null) || continue
    [ "$pid" = $$ ] || [ "$parent" = $$ ] && continue
    left="$left $pid:$(cat "$proc/comm" 2>/dev/null)"
    xs_track "$pid"  # ended by the harness's teardown
done
[ -z "$left" ] || fail "processes the program started are still running:$left"
echo "window icon, WM_CLASS '$wm_class' and no process left behind: passed"
