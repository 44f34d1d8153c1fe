#!/usr/bin/env bash
# The program's CPU while it animates on Wayland (natively, in a headless sway) beside X11
# (Xvfb with openbox), in one run: the two alternate, the order swapping every run, and each
# is measured for S seconds after a settling time, from the CPU time of all its threads
# (schedstat, in ns). Prints median, minimum and maximum over the runs for the program and for
# the display server (Xvfb, sway), the ratio Wayland / X11 taken run by run (program + server
# too), the program's peak RSS and context switches a second (all its threads), and whether an
# OpenGL implementation (Mesa) was mapped; then the pictures a second on Wayland, counted from
# the protocol log of one more run. A third turn in each run measures polyhedra-wayland-floor
# (bench/floor), a bare wl_shm client showing the same pictures with the same damage from one
# top-level surface: what sway itself spends on them, beside the program and X11.
#
# Usage: bench/measure_wayland.sh [--runs N] [--seconds S] [--scale K] [PROGRAM]
#   PROGRAM defaults to build/default/app/polyhedra; --scale K puts sway's output at the whole
#   scale K (X11 stays at 1, so the ratios then compare K x K times the pixels)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5 seconds=10 settle=2 scale=1 program=""
usage() {
    echo "usage: bench/measure_wayland.sh [--runs N] [--seconds S] [--scale K] [PROGRAM]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --scale) [ $# -ge 2 ] || usage; scale=$2; shift 2 ;;
    -*) usage ;;
    *) program=$1; shift ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]?$ && "$seconds" =~ ^[1-9][0-9]*$ && "$scale" =~ ^[1-4]$ ]] || usage

. scripts/deps.sh
ensure_packages build gui wayland
if [ -z "$program" ]; then
    program=build/default/app/polyhedra
fi
floor=build/default/bench/floor/polyhedra-wayland-floor
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build --preset default --target polyhedra polyhedra-wayland-floor >/dev/null
[ -x "$program" ] || { echo "measure_wayland: no program at $program" >&2; exit 1; }

. testing/x_session.sh
. testing/wayland_session.sh
missing=$(ws_need_tools) || { echo "measure_wayland: $missing" >&2; exit 1; }
ws_begin measure-wayland  # and the X11 runs take X11 whatever session this was started from
xs_start_server 121 122 123
xs_start_wm
ws_start_sway "$scale"

# CPU time of all threads of process $1 so far, in ns (printed whole: awk would print a large
# sum in floating-point notation).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }

# Context switches of all threads of process $1 so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ { t += $2 } END { printf "%.0f\n", t }'
}
# The OpenGL implementation's libraries process $1 has mapped (Qt Gui's own link to the
# dispatchers libEGL/libOpenGL is there on both platforms).
mesa() { { grep -oE '(libEGL_|libGLX_|_dri\.so|libLLVM|libgbm|libglapi)[^ /]*' /proc/"$1"/maps || true; } | sort -u | tr '\n' ' '; }

# measure PLATFORM RUN: one run of the program (x11, wayland), the floor client (floor) or of
# sway with no client (idle); appends "program_ms_per_s server_ms_per_s peak_rss_kB
# switches_per_s" (for idle, the server's alone).
measure() {
    local platform=$1 name="$1-$2" pid server p0 p1 s0 s1 c0 c1 t0 t1 rss gl
    if [ "$platform" = idle ]; then
        sleep "$settle"
        s0=$(cpu_ns "$WS_SWAY_PID") t0=$(date +%s%N)
        sleep "$seconds"
        s1=$(cpu_ns "$WS_SWAY_PID") t1=$(date +%s%N)
        awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN { printf "0 %.2f 0 0\n", s / t * 1000 }' \
            >>"$XS_DIR/idle"
        return
    fi
    if [ "$platform" = x11 ]; then
        xs_launch "$name" "$program"
        pid=$XS_LAUNCHED server=$XS_SERVER_PID
        xs_window "$pid" >/dev/null || { echo "no X11 window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    else
        ws_launch "$name" "$([ "$platform" = floor ] && echo "$floor" || echo "$program")"
        pid=$XS_LAUNCHED server=$WS_SWAY_PID
        ws_window "$pid" || { echo "no Wayland window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    fi
    sleep "$settle"
    p0=$(cpu_ns "$pid") s0=$(cpu_ns "$server") c0=$(switches "$pid") t0=$(date +%s%N)
    sleep "$seconds"
    p1=$(cpu_ns "$pid") s1=$(cpu_ns "$server") c1=$(switches "$pid") t1=$(date +%s%N)
    rss=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status)
    gl=$(mesa "$pid")
    [ -z "$gl" ] || echo "$platform run $2: OpenGL implementation mapped: $gl" >>"$XS_DIR/gl"
    kill -TERM "$pid"
    xs_wait_exit "$name" 5000 >/dev/null || { echo "the program did not end on SIGTERM" >&2; exit 1; }
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v r="$rss" -v c=$((c1 - c0)) \
        'BEGIN { printf "%.2f %.2f %d %.1f\n", p / t * 1000, s / t * 1000, r, c / t * 1e9 }' \
        >>"$XS_DIR/$platform"
}

for ((run = 1; run <= runs; run++)); do
    if ((run % 2)); then order="x11 wayland floor idle"; else order="idle floor wayland x11"; fi
    for platform in $order; do measure "$platform" "$run"; done
    echo "run $run: X11 $(sed -n "${run}p" "$XS_DIR/x11") | Wayland $(sed -n "${run}p" "$XS_DIR/wayland")" \
        "| floor $(sed -n "${run}p" "$XS_DIR/floor") | idle sway $(sed -n "${run}p" "$XS_DIR/idle" | cut -d' ' -f2)" \
        "(program, server in ms of CPU per s; peak RSS kB; context switches/s)"
done

# summary COLUMN FILE: median (min-max) of a column.
summary() {
    cut -d' ' -f"$1" "$2" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f ms/s (%.1f-%.1f)", m, v[1], v[NR] }'
}
# ratio AWK_EXPRESSION: median (min-max) of a run-by-run ratio ($1.. X11's, $5.. Wayland's,
# $9.. the floor's).
ratio() {
    paste -d' ' "$XS_DIR/x11" "$XS_DIR/wayland" "$XS_DIR/floor" | awk "{ print $1 }" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
kb() { summary "$1" "$2" | sed 's/ ms\/s//'; }
echo "over $runs runs of ${seconds} s, sway at scale $scale, medians (min-max):"
echo "  program on X11      $(summary 1 "$XS_DIR/x11");  Xvfb $(summary 2 "$XS_DIR/x11")"
echo "  program on Wayland  $(summary 1 "$XS_DIR/wayland");  sway $(summary 2 "$XS_DIR/wayland")"
echo "  Wayland / X11, program: $(ratio '$5 / $1') (run by run)"
echo "  Wayland / X11, program + server: $(ratio '($5 + $6) / ($1 + $2)') (run by run)"
echo "  floor on Wayland    $(summary 1 "$XS_DIR/floor");  sway $(summary 2 "$XS_DIR/floor")"
echo "  sway with no client $(summary 2 "$XS_DIR/idle")"
echo "  floor + sway / program + Xvfb: $(ratio '($9 + $10) / ($1 + $2)');" \
    "program + sway / floor + sway: $(ratio '($5 + $6) / ($9 + $10)') (run by run)"
echo "  peak RSS, kB: X11 $(kb 3 "$XS_DIR/x11"), Wayland $(kb 3 "$XS_DIR/wayland");" \
    "Wayland - X11 $(ratio '$7 - $3')"
echo "  context switches a second: X11 $(kb 4 "$XS_DIR/x11"), Wayland $(kb 4 "$XS_DIR/wayland")"
if [ -s "$XS_DIR/gl" ]; then cat "$XS_DIR/gl"; else echo "  no OpenGL implementation mapped"; fi

# The pictures a second on Wayland: the canvas's commits in the protocol log of one more run.
ws_launch count "$program" WAYLAND_DEBUG=client
ws_window "$XS_LAUNCHED" || { echo "no Wayland window" >&2; exit 1; }
sleep "$settle"
c0=$(grep -c 'damage_buffer(' "$XS_DIR/count.err" || true) t0=$(date +%s%N)
sleep 5
c1=$(grep -c 'damage_buffer(' "$XS_DIR/count.err" || true) t1=$(date +%s%N)
kill -TERM "$XS_LAUNCHED"
xs_wait_exit count 5000 >/dev/null || true
awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "  pictures a second on Wayland: %.1f\n", c / t * 1e9 }'
