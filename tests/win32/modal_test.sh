#!/usr/bin/env bash
# The animation through Windows' modal loops, under wine in a virtual desktop of its own
# (explorer /desktop=..., where wine runs its own move and menu loops, as Windows does):
#   modal_test.sh PROGRAM MODAL_PROBE WINE_RUN PREFIX
# modal_probe starts the program there and counts the pictures the canvas shows in one second
# each: with nothing held, with the caption dragged, with the system menu open (Alt+Space),
# and after a lone Alt tap, after which Right must still move the focused slider; then the
# close request must end it with status 0. Each second must show at least half of the twenty
# pictures the loop draws, and the drag must have moved the window.
set -euo pipefail
program=$1 modal_probe=$2 wine_run=$3 prefix=$4
. "$(dirname "$0")/../../testing/x_session.sh"
xs_need winepath
xs_begin win32-modal

fail() {
    echo "FAIL: $*" >&2
    [ -s "$XS_DIR/modal.txt" ] && { echo "--- what the probe saw:"; cat "$XS_DIR/modal.txt"; } >&2
    exit 1
}
end_wine() { WINEPREFIX=$prefix timeout 30 wineserver -w || true; }
trap 'end_wine; xs_cleanup' EXIT

xs_start_server 95 96 97 98 99
windows_path() { WINEPREFIX=$prefix timeout 60 winepath -w "$1" 2>/dev/null; }
out=$XS_DIR/modal.txt
timeout -k 5 120 "$wine_run" "$prefix" explorer "/desktop=polyhedra-modal,1280x1024" \
    "$(windows_path "$modal_probe")" "$(windows_path "$program")" "$(windows_path "$out")" \
    >"$XS_DIR/wine.log" 2>&1 || fail "the probe did not end within 120 s"
cat "$out"

# seen STEP: the probe's line for STEP as "PICTURES DETAIL".
seen() { awk -v s="$1" '$1 == s { $1 = ""; print substr($0, 2) }' "$out" | tr -d '\r'; }
enough() { [ "${1:-0}" -ge 10 ] || fail "$1 pictures in the second $2, expected 10 or more"; }

read -r pictures _ < <(seen idle)
enough "$pictures" "with nothing held"
read -r pictures moved < <(seen drag)
enough "$pictures" "with the caption dragged"
[[ "$moved" =~ ^([0-9]+),([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 30 ] &&
    [ "${BASH_REMATCH[2]}" -ge 30 ] || fail "the drag moved the window by $moved"
read -r pictures open < <(seen menu)
[ "$open" = 1 ] || fail "Alt+Space opened no system menu"
enough "$pictures" "with the system menu open"
read -r pictures title < <(seen alt)
enough "$pictures" "after a lone Alt tap"
[ "$title" = "ax:1,ay:0,az:0" ] || fail "the title after Alt and then Right: $title"
read -r status _ < <(seen exit)
[ "$status" = 0 ] || fail "exit status $status after the close request"
echo "PASS"
