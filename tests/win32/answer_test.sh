#!/usr/bin/env bash
# polyhedra.exe under wine answers --help, --version and an unknown argument where the one who
# started it sees the answer, as the Linux program does, and opens no window for them:
#   answer_test.sh PROGRAM ANSWER_PROBE WINE_RUN PREFIX
# on the standard output or error it was given (a redirection); with none, in the console of
# the program that started it (answer_probe console, in a terminal of script's own); with no
# console either, in a message box (answer_probe box, in an X session of the test's own).
set -euo pipefail
program=$1 probe=$2 wine_run=$3 prefix=$4
. "$(dirname "$0")/../../testing/x_session.sh"
xs_need script winepath
xs_begin win32-answers

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
end_wine() { WINEPREFIX=$prefix timeout 30 wineserver -w || true; }
trap 'end_wine; xs_cleanup' EXIT
run() { timeout -k 5 120 "$wine_run" "$prefix" "$@"; }
version="polyhedra $(sed -n 's/^project(polyhedra VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "$0")/../../CMakeLists.txt")"
unknown="polyhedra: unknown argument '--x'\$'\\n\\033'']0;y' (try polyhedra --help)"
bad=$(printf -- '--x\n\033]0;y')

# ARGS... -> the answer on stdout, stderr and the exit status, one after the other.
redirected() {
    local status=0
    DISPLAY= run "$program" "$@" >"$XS_DIR/out" 2>"$XS_DIR/err" || status=$?
    echo "status $status"
    tr -d '\r' <"$XS_DIR/out" | head -n 1
    tr -d '\r' <"$XS_DIR/err"
}
[ "$(redirected --version)" = "$(printf 'status 0\n%s' "$version")" ] ||
    fail "--version redirected: $(redirected --version)"
[ "$(redirected --help)" = "$(printf 'status 0\nUsage: polyhedra [--help | --version]')" ] ||
    fail "--help redirected: $(redirected --help)"
[ "$(redirected "$bad")" = "$(printf 'status 2\n%s' "$unknown")" ] ||
    fail "an unknown argument redirected: $(redirected "$bad")"
echo "on the standard output and error given"

windows_program=$(WINEPREFIX=$prefix timeout 60 winepath -w "$program" 2>/dev/null)
# In a terminal, with no standard handles given: the console's text, then the probe's line.
console() {
    # The arguments reach script's shell quoted for bash, which reads $'...'.
    DISPLAY= SHELL=/bin/bash timeout -k 5 120 script -qec "$(printf '%q ' "$wine_run" "$prefix" \
        "$probe" console "$XS_DIR/console.txt" "$windows_program" "$@")" /dev/null </dev/null |
        tr -d '\r' | sed 's/\x1b\[?25[lh]//g' | grep -v '^$' || true
    tr -d '\r' <"$XS_DIR/console.txt"
}
[ "$(console --version)" = "$(printf '%s\nexit 0' "$version")" ] ||
    fail "--version in the parent's console: $(console --version)"
[ "$(console "$bad")" = "$(printf '%s\nexit 2' "$unknown")" ] ||
    fail "an unknown argument in the parent's console: $(console "$bad" | cat -v)"
echo "in the console of the program that started it"

# The wine server of the runs without a display ends first: its desktop has none either.
end_wine
xs_start_server 95 96 97 98 99
# With no console: the box's caption and text, then the exit status once its OK is pressed.
box() {
    run "$probe" box "$XS_DIR/box.txt" "$windows_program" "$@" >/dev/null 2>&1 ||
        fail "the probe: $(tr -d '\r' <"$XS_DIR/box.txt")"
    tr -d '\r' <"$XS_DIR/box.txt" | grep -v '^$'
}
[ "$(box --version)" = "$(printf 'box Polyhedra\n%s\nexit 0' "$version")" ] ||
    fail "--version in a message box: $(box --version)"
[ "$(box "$bad")" = "$(printf 'box Polyhedra\n%s\nexit 2' "$unknown")" ] ||
    fail "an unknown argument in a message box: $(box "$bad")"
box --help | grep -q '^Usage: polyhedra' || fail "--help in a message box: $(box --help)"
echo "in a message box, with no console"
echo "PASS"
