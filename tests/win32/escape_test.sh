#!/usr/bin/env bash
# Escape held down ends the program under wine also where its window gets no key messages:
# with its system menu open, after a lone Alt, and while another window has the keyboard, as
# the program reads the keyboard's state. In a virtual desktop of its own (explorer
# /desktop=...), where wine runs its own menu loops, as Windows does:
#   escape_test.sh PROGRAM ESCAPE_PROBE WINE_RUN PREFIX
set -euo pipefail
program=$1 escape_probe=$2 wine_run=$3 prefix=$4
. "$(dirname "$0")/../../testing/x_session.sh"
xs_need winepath
xs_begin win32-escape

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
end_wine() { WINEPREFIX=$prefix timeout 30 wineserver -w || true; }
trap 'end_wine; xs_cleanup' EXIT

xs_start_server 95 96 97 98 99
windows_path() { WINEPREFIX=$prefix timeout 60 winepath -w "$1" 2>/dev/null; }
out=$XS_DIR/escape.txt
timeout -k 5 120 "$wine_run" "$prefix" explorer "/desktop=polyhedra-escape,1280x1024" \
    "$(windows_path "$escape_probe")" "$(windows_path "$program")" "$(windows_path "$out")" \
    >"$XS_DIR/wine.log" 2>&1 || fail "the probe did not end within 120 s"
[ -s "$out" ] || fail "the probe wrote nothing"
cat "$out"
[ "$(tr -d '\r' <"$out")" = "$(printf 'menu 0\nalt 0\nother 0')" ] ||
    fail "Escape held did not end the program in every state: $(tr -d '\r' <"$out")"
echo "PASS"
