#!/usr/bin/env bash
# Measures the program as a user pays for it, beside two floors, in a virtual X server of its
# own with openbox, and prints median, minimum and maximum over the runs and the ratios
# program / floor taken run by run. In each run, one after another:
#   program   build/default/app/polyhedra
#   scale2    the same at QT_SCALE_FACTOR=2: a 1280 x 1080 window, the picture in 2 x 2 blocks
#   floor     polyhedra-floor: the same pictures at the same cadence, bare Xlib + XShmPutImage
#             of the whole picture
#   box       polyhedra-floor --box: the same, putting only the box that changed
#   box2      polyhedra-floor --box --scale 2: the same at scale 2, beside scale2
#   bare-qt   polyhedra-bare-qt: a Qt 6 window showing one still picture (the toolkit's floor
#             for memory, threads and start-up)
#   qt-anim   polyhedra-bare-qt --animate: the same pictures at the same cadence through a bare
#             Qt widget (the toolkit's floor for CPU)
#   minimised the program, minimised once its first picture is shown
# and then, in a pass of its own, when it has been built:
#   wine      build/windows/app/polyhedra.exe under wine
# Each is measured by polyhedra-probe (bench/floor/probe.cpp says what each figure means), with
# the X server's CPU beside it, every other run in the reverse order. The whole measurement runs
# in a D-Bus session bus of its own (dbus-run-session), as a desktop session has one.
#
# Usage: bench/measure.sh [--runs N] [--seconds S] [--display N] [--program PATH] [--no-wine]
#   display: 104..107, the first free one by default; program: another build of the program
set -euo pipefail
cd "$(dirname "$0")/.."
arguments=("$@")  # for the run inside the session bus

runs=5 seconds=10 settle=2 display="" program="" wine=yes
usage() {
    echo "usage: bench/measure.sh [--runs N] [--seconds S] [--display 104..107]" \
        "[--program PATH] [--no-wine]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ "$1" != --no-wine ] || { wine=no; shift; continue; }
    [ $# -ge 2 ] || usage
    case "$1" in
    --runs) runs=$2 ;;
    --seconds) seconds=$2 ;;
    --display) display=$2 ;;
    --program) program=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[[ "$runs" =~ ^[1-9][0-9]?$ && "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
[[ -z "$display" || "$display" =~ ^10[4-7]$ ]] || usage

. scripts/deps.sh
ensure_packages build gui
. testing/x_session.sh
xs_session_bus "${arguments[@]}"
build=build/default
out=build/measure
[ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
targets="polyhedra-floor polyhedra-probe polyhedra-bare-qt"
[ -n "$program" ] || { program=$build/app/polyhedra; targets="$targets polyhedra"; }
cmake --build --preset default --target $targets >/dev/null
[ -x "$program" ] || { echo "measure: no program at $program" >&2; exit 1; }
tools=$build/bench/floor
exe=build/windows/app/polyhedra.exe

# ---- a virtual X server and a window manager of our own, in a D-Bus session as on a desktop

mkdir -p "$out"
xs_begin measure
XS_SCREEN=1920x1200x24  # room for the window at scale 2 as well
wine_stop() { [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true; }
trap 'wine_stop; xs_cleanup' EXIT  # wine's processes before the server they draw on
xs_start_server ${display:-104 105 106 107} || { echo "measure: no free X display" >&2; exit 1; }
xs_start_wm || { echo "measure: openbox did not start" >&2; exit 1; }

wine_ready() {  # a prefix of our own and its server, in the foreground so that $! is the one
    [ $wine = yes ] || return 1
    [ -f "$exe" ] && command -v wine >/dev/null || {
        echo "measure: $exe not built (cmake --workflow --preset windows): no wine figures" >&2
        return 1
    }
    export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 && wineserver -w; }
    wineserver -k 2>/dev/null || true  # one of an earlier session would serve us unseen
    wineserver -w
    wineserver -f -p >/dev/null 2>&1 &
    wineserver=$!
    xs_track "$wineserver"
}

measure() {  # subject
    local probe=("$tools/polyhedra-probe" --seconds "$seconds" --settle "$settle"
        --watch "server=$XS_SERVER_PID")
    case "$1" in
    program) "${probe[@]}" -- "$program" ;;
    scale2) "${probe[@]}" --scale 2 -- env QT_SCALE_FACTOR=2 "$program" ;;
    minimised) "${probe[@]}" --minimised -- "$program" ;;
    floor) "${probe[@]}" -- "$tools/polyhedra-floor" ;;
    box) "${probe[@]}" -- "$tools/polyhedra-floor" --box ;;
    box2) "${probe[@]}" --scale 2 -- "$tools/polyhedra-floor" --box --scale 2 ;;
    bare-qt) "$tools/polyhedra-probe" --seconds 2 --settle 1 --watch "server=$XS_SERVER_PID" \
        -- "$tools/polyhedra-bare-qt" ;;
    qt-anim) "${probe[@]}" -- "$tools/polyhedra-bare-qt" --animate ;;
    wine) "${probe[@]}" --watch "wineserver=$wineserver" -- wine "$exe" ;;
    esac
}

raw="$out/raw.txt"
: >"$raw"
pass() {  # subject...; every other run takes them in the reverse order
    local run s line order
    for ((run = 1; run <= runs; run++)); do
        order=("$@")
        [ $((run % 2)) -eq 1 ] || order=($(printf '%s\n' "$@" | tac))
        for s in "${order[@]}"; do
            echo "measure: run $run/$runs: $s" >&2
            line=$(measure "$s") || { echo "measure: $s failed in run $run" >&2; exit 1; }
            echo "$s run=$run $line" >>"$raw"
            sleep 0.5  # the window manager forgets the last window
        done
    done
}
pass program scale2 floor box box2 bare-qt qt-anim minimised
# Wine's services stay busy for a while after its first program: its pass comes last.
! wine_ready || pass wine

# ---- figures: median (min..max) of each, then the ratios run by run

awk -v runs="$runs" -v seconds="$seconds" '
function sort(a, n,    i, j, t) {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
function median(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
# "median (min..max)" of figure k of subject s over the runs, or "-" when absent.
function stat(s, k, scale, fmt,    n, r, a) {
    n = 0
    for (r = 1; r <= runs; r++) if ((s, r, k) in v) a[++n] = v[s, r, k] / scale
    if (n == 0) return "-"
    sort(a, n)
    return sprintf(fmt " (" fmt ".." fmt ")", median(a, n), a[1], a[n])
}
# The same over the run-by-run ratio s / f of figure k, or the difference s - f (divided by
# scale) when diff is set; m is left at the median ("" when there is none).
function compare(s, f, k, diff, scale, fmt,    n, r, a) {
    n = 0
    for (r = 1; r <= runs; r++)
        if ((s, r, k) in v && (f, r, k) in v && (diff || v[f, r, k] > 0))
            a[++n] = diff ? (v[s, r, k] - v[f, r, k]) / scale : v[s, r, k] / v[f, r, k]
    if (n == 0) { m = ""; return "-" }
    m = median(a, n)
    return sprintf(fmt " (" fmt ".." fmt ")", m, a[1], a[n])
}
# stat(), leaving m at the median.
function own(s, k, fmt,    n, r, a) {
    n = 0
    for (r = 1; r <= runs; r++) if ((s, r, k) in v) a[++n] = v[s, r, k]
    m = n ? median(a, n) : ""
    return stat(s, k, 1, fmt)
}
function verdict(ok) { return m == "" ? "" : ok ? "  met" : "  NOT MET" }
function row(what, pair, x, target, ok, note) {
    printf "  %-22s %-16s %-22s %s%s%s\n", what, pair, x, target, target == "" ? "" : verdict(ok),
        note == "" ? "" : "(" note ")"
}
{
    s = $1; sub("run=", "", $2); r = $2
    if (!(s in seen)) { seen[s] = 1; order[++subjects] = s }
    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[s, r, kv[1]] = kv[2] }
    if ((s, r, "server_cpu_ms_s") in v)
        v[s, r, "total_ms_s"] = v[s, r, "cpu_ms_s"] + v[s, r, "server_cpu_ms_s"]
}
END {
    split("start_ms cpu_ms_s server_cpu_ms_s total_ms_s wineserver_cpu_ms_s pictures_s " \
          "gap_ms_min gap_ms_max px_picture hwm_kb threads exit", keys, " ")
    split("exec -> first picture, ms|CPU while animating, ms/s|X server CPU, ms/s|" \
          "both, ms/s|wineserver CPU, ms/s|pictures/s|shortest gap, ms|longest gap, ms|" \
          "pixels redrawn/picture|peak RSS, MB|threads|exit status", names, "|")
    printf "%d runs, %d s animating each; median (min..max)\n\n", runs, seconds
    printf "%-26s", ""
    for (j = 1; j <= subjects; j++) printf "  %-24s", order[j]
    printf "\n"
    for (i = 1; i in keys; i++) {
        line = sprintf("%-26s", names[i]); any = 0
        for (j = 1; j <= subjects; j++) {
            k = keys[i]
            x = k == "hwm_kb" ? stat(order[j], k, 1024, "%.1f") : \
                k ~ /^(threads|px_picture|exit)$/ ? stat(order[j], k, 1, "%.0f") : \
                stat(order[j], k, 1, "%.1f")
            if (x != "-") any = 1
            line = line sprintf("  %-24s", x)
        }
        if (any) print line
    }
    printf "\nTargets, run by run against the floors of the same run:\n"
    x = compare("program", "box", "total_ms_s", 0, 1, "%.2f")
    row("CPU, program + server", "program/box", x, "<= 1.0", m <= 1.0)
    row("", "program/floor", compare("program", "floor", "total_ms_s", 0, 1, "%.2f"), "", 0,
        "the floor putting whole pictures")
    row("", "qt-anim/floor", compare("qt-anim", "floor", "total_ms_s", 0, 1, "%.2f"), "", 0,
        "the toolkit alone")
    x = compare("program", "box", "cpu_ms_s", 0, 1, "%.2f")
    row("CPU, program alone", "program/box", x, "", 0)
    row("", "program/qt-anim", compare("program", "qt-anim", "cpu_ms_s", 0, 1, "%.2f"), "")
    x = compare("scale2", "box2", "total_ms_s", 0, 1, "%.2f")
    row("CPU at scale 2", "scale2/box2", x, "<= 1.0", m <= 1.0, "program + server")
    row("", "scale2/program", compare("scale2", "program", "total_ms_s", 0, 1, "%.2f"), "")
    x = compare("minimised", "program", "total_ms_s", 0, 1, "%.2f")
    row("CPU, minimised", "minimised/program", x, "", 0, "program + server")
    x = compare("program", "bare-qt", "start_ms", 0, 1, "%.2f")
    row("exec -> first picture", "program/bare-qt", x, "<= 1.05", m <= 1.05)
    row("", "program/floor", compare("program", "floor", "start_ms", 0, 1, "%.2f"), "")
    row("", "bare-qt/floor", compare("bare-qt", "floor", "start_ms", 0, 1, "%.2f"), "", 0,
        "the toolkit alone")
    x = compare("program", "bare-qt", "hwm_kb", 1, 1024, "%+.1f")
    row("peak RSS, MB", "program-bare-qt", x, "<= +1.5", m <= 1.5)
    row("", "program-qt-anim", compare("program", "qt-anim", "hwm_kb", 1, 1024, "%+.1f"), "", 0,
        "both hold a 1.2 MB picture")
    x = compare("program", "bare-qt", "threads", 1, 1, "%+.0f")
    row("threads of ours", "program-bare-qt", x, "0", m == 0)
    x = own("program", "pictures_s", "%.2f")
    row("pictures/s", "program", x, "20 +- 0.5", m >= 19.5 && m <= 20.5)
    row("", "floor", own("floor", "pictures_s", "%.2f"), "")
    if ("wine" in seen) {
        printf "\nThe Windows program under wine, in a pass of its own after the others:\n"
        row("CPU while animating", "wine/program", \
            compare("wine", "program", "cpu_ms_s", 0, 1, "%.2f"), "")
        row("", "wineserver, ms/s", stat("wine", "wineserver_cpu_ms_s", 1, "%.1f"), "")
    }
}' "$raw"
echo
echo "raw figures: $raw"
