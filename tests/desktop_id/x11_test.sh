#!/usr/bin/env bash
# On X11 the window names its desktop entry the way desktops look for it: _GTK_APPLICATION_ID
# (GNOME) and _KDE_NET_WM_DESKTOP_FILE (KDE), and WM_CLASS as the entry's StartupWMClass says.
# (On Wayland the app_id is checked by tests/wayland.)
# Usage: x11_test.sh PROGRAM DESKTOP_ENTRY
set -uo pipefail
. "$(dirname "$0")/../../testing/x_session.sh"
APP=${1:?program}
ENTRY=${2:?desktop entry}
ID=$(basename "$ENTRY" .desktop)

fail() {
    echo "FAIL: $*"
    [ -s "$XS_DIR/app.err" ] && { echo "--- stderr:"; head -c 2000 "$XS_DIR/app.err"; }
    exit 1
}
for t in Xvfb openbox xprop wmctrl xwininfo; do
    command -v "$t" >/dev/null || fail "missing tool $t (scripts/deps.sh group gui installs it)"
done

xs_begin desktop-id
xs_start_server 141 142 143 || fail "no X display for the test"
xs_start_wm || fail "openbox did not start"
xs_launch app "$APP"
WIN=$(xs_window "$XS_LAUNCHED") || fail "the program shows no window within 10 s"

for property in _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE; do
    said=$(timeout 5 xprop -id "$WIN" "$property")
    [ "$said" = "$property(UTF8_STRING) = \"$ID\"" ] || fail "$said, expected \"$ID\""
done
wm_class=$(timeout 5 xprop -id "$WIN" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
startup=$(sed -n 's/^StartupWMClass=//p' "$ENTRY")
if [ -n "$startup" ]; then
    case "$wm_class" in
    *"\"$startup\""*) ;;
    *) fail "WM_CLASS is $wm_class, the desktop entry's StartupWMClass is $startup" ;;
    esac
fi
echo "PASS: $ID on _GTK_APPLICATION_ID and _KDE_NET_WM_DESKTOP_FILE; WM_CLASS $wm_class" \
    "(StartupWMClass ${startup:-not set})"
