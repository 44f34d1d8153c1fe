#!/usr/bin/env bash
# The program as a screen reader meets it: a session bus and an accessibility bus of the test's
# own with a screen reader announced, Xvfb and openbox, and pyatspi reading the program's tree
# over the bus (tests/a11y/a11y_test.py says what each case checks).
#
# Usage: a11y_test.sh CASE PROGRAM      CASE: tree, events, requests or focus-frame
# Exit status: 0 passed, 1 failed (a missing tool is a failure, named).
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TESTING=$(cd "$HERE/../../testing" && pwd)
. "$TESTING/x_session.sh"
. "$TESTING/a11y_session.sh"
a11y_session "$@"

CASE=${1:?case}
APP=${2:?program}
fail() { echo "FAIL [$CASE]: $*"; exit 1; }

a11y_require_tools || fail "a tool is missing"
[ -x "$APP" ] || fail "no program at $APP"

xs_begin a11y
xs_start_server 110 111 112 113 || fail "no X display"
xs_start_wm || fail "openbox did not start"
a11y_start_bus || fail "no accessibility bus"
xs_launch app "$APP"
WIN=$(xs_window "$XS_LAUNCHED") || fail "no window (program: $(head -c 500 "$XS_DIR/app.err"))"
xs_activate "$WIN" || fail "the window manager does not give the window the focus"

timeout 60 "$A11Y_PYTHON" "$HERE/a11y_test.py" "$CASE" "$XS_LAUNCHED" "$WIN"
status=$?
[ "$status" -eq 124 ] && fail "the checks did not end within 60 s"
xs_running app || fail "the program ended during the checks: $(head -c 500 "$XS_DIR/app.err")"
[ "$status" -eq 0 ] || exit "$status"
kill -TERM "$XS_LAUNCHED"
end=$(xs_wait_exit app 5000) || fail "the program did not end on SIGTERM"
[ "$end" -eq 0 ] || fail "the program ended with $(xs_describe_status "$end")"
[ ! -s "$XS_DIR/app.err" ] || fail "the program wrote on stderr: $(head -c 1000 "$XS_DIR/app.err")"
a11y_home_untouched || fail "the session wrote under its home directory"
