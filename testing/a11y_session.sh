# The accessibility bus for scripts that use x_session.sh, as a desktop with a screen reader
# has it: the AT-SPI bus launcher on a session bus of the script's own, and a screen reader
# announced through org.a11y.Status. GSettings are kept in memory, so nothing is written under
# the home directory. Sourced after x_session.sh; provides:
#   a11y_session "$@"     re-runs the calling script in a session bus of its own when not yet
#                         in one (xs_session_bus)
#   a11y_require_tools    the tools this and x_session.sh need, the missing ones named
#   a11y_start_bus        the launcher (ended by pid with the session), the screen reader on
#   a11y_home_untouched   whether the session's home directory is still empty
# Programs started afterwards find the bus through the session bus and turn their bridge on.
# They run with the empty home directory and the runtime directory x_session.sh gives the
# session, both in $XS_DIR: the launcher puts its socket in the runtime directory, and a write
# under the home directory shows as a failure instead of going unseen.

A11Y_LAUNCHER=/usr/libexec/at-spi-bus-launcher
A11Y_PYTHON=/usr/bin/python3  # Debian's, with pyatspi; a python3 on PATH may lack it

a11y_session() { xs_session_bus "$@"; }

a11y_require_tools() {
    local t missing=""
    for t in dbus-run-session dbus-daemon gdbus "$A11Y_LAUNCHER" "$A11Y_PYTHON" \
        Xvfb openbox xdotool wmctrl xwininfo xdpyinfo import; do
        command -v "$t" >/dev/null || missing="$missing $t"
    done
    if [ -x "$A11Y_PYTHON" ] && ! "$A11Y_PYTHON" -c 'import pyatspi, PIL' 2>/dev/null; then
        missing="$missing python3-pyatspi/python3-pil"
    fi
    [ -z "$missing" ] && return 0
    echo "missing tools:$missing (scripts/deps.sh groups gui and a11y install them)" >&2
    return 1
}

a11y_bus_call() {
    timeout 5 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "$@"
}

# Starts the launcher and waits up to 5 s for it to own org.a11y.Bus, then announces a screen
# reader and checks that the launcher took it.
a11y_start_bus() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus" >&2; return 1; }
    export GSETTINGS_BACKEND=memory
    "$A11Y_LAUNCHER" --launch-immediately >>"$XS_DIR/at-spi.log" 2>&1 &
    xs_track "$!"
    # A call to org.a11y.Bus before the launcher owns it would start a second one.
    local i
    for ((i = 0; i < 100; i++)); do
        timeout 5 gdbus call --session --dest org.freedesktop.DBus \
            --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
            org.a11y.Bus 2>/dev/null | grep -q true && break
        sleep 0.05
    done
    a11y_bus_call --method org.freedesktop.DBus.Properties.Set \
        org.a11y.Status ScreenReaderEnabled '<true>' >/dev/null &&
        a11y_bus_call --method org.freedesktop.DBus.Properties.Get \
            org.a11y.Status ScreenReaderEnabled | grep -q true ||
        { echo "the accessibility bus did not start (log: $(head -c 500 "$XS_DIR/at-spi.log"))" >&2; return 1; }
}

a11y_home_untouched() {
    [ -z "$(ls -A "$HOME")" ] ||
        { echo "written under the home directory: $(cd "$HOME" && find . | head -5)" >&2; return 1; }
}
