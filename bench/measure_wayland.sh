#!/usr/bin/env bash
# The program's CPU while it animates on Wayland (natively, in a headless sway) beside X11
# (Xvfb with openbox), in one run, with what sway spends on the same pictures for a client that
# costs the least: each run takes five turns, their order reversed every other run, each
# measured for S seconds after a settling time from the CPU time of all the process's threads
# (schedstat, in ns):
#   x11       the program and Xvfb
#   wayland   the program and sway
#   floor     polyhedra-wayland-floor (bench/floor) and sway: a bare wl_shm client showing the
#             same pictures with the same damage from one top-level surface, no toolkit
#   shaped    the same client with the pictures on a sub-surface over a 640 x 540 window, the
#             program's shape: sway composites the window's own pixels beneath them too
#   idle      sway with no client
# Prints median, minimum and maximum over the runs of each, the ratios to X11 taken run by run
# (program + server), the program's peak RSS, its context switches a second (all threads, and
# Qt's Wayland event threads alone, with their CPU), and whether an OpenGL implementation (Mesa)
# was mapped; then, from one more run on each platform, the program's system calls a second
# (strace) and its pictures a second on Wayland (the canvas's buffers in the protocol log).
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

# CPU time in ns and context switches so far of the threads of process $1 named
# WaylandEventThr (Qt's).
event_threads() {
    local t cpu=0 cs=0
    for t in /proc/"$1"/task/*; do
        [ "$(cat "$t/comm" 2>/dev/null)" = WaylandEventThr ] || continue
        cpu=$((cpu + $(cut -d' ' -f1 "$t/schedstat")))
        cs=$((cs + $(awk '/^(non)?voluntary_ctxt_switches/ { t += $2 } END { print t }' "$t/status")))
    done
    echo "$cpu $cs"
}

# The OpenGL implementation's libraries process $1 has mapped (Qt Gui's own link to the
# dispatchers libEGL/libOpenGL is there on both platforms).
mesa() { { grep -oE '(libEGL_|libGLX_|_dri\.so|libLLVM|libgbm|libglapi)[^ /]*' /proc/"$1"/maps || true; } | sort -u | tr '\n' ' '; }

# The floor client in the program's shape, for ws_launch (which takes no arguments).
shaped=$XS_DIR/bin/polyhedra-wayland-floor-shaped
mkdir -p -m 755 "$XS_DIR/bin"
install -m 755 "$floor" "$XS_DIR/bin/polyhedra-wayland-floor"
floor=$XS_DIR/bin/polyhedra-wayland-floor
printf '#!/bin/sh\nexec %q --subsurface\n' "$floor" >"$shaped"
chmod 755 "$shaped"

# measure TURN RUN: one turn of a run; appends to $XS_DIR/TURN "client_ms_per_s server_ms_per_s
# peak_rss_kB switches_per_s event_threads_ms_per_s event_threads_switches_per_s" (idle: the
# server's alone).
measure() {
    local turn=$1 name="$1-$2" pid server p0 p1 s0 s1 c0 c1 e0 e1 t0 t1 rss gl
    if [ "$turn" = idle ]; then
        sleep "$settle"
        s0=$(cpu_ns "$WS_SWAY_PID") t0=$(date +%s%N)
        sleep "$seconds"
        s1=$(cpu_ns "$WS_SWAY_PID") t1=$(date +%s%N)
        awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN { printf "0 %.2f 0 0 0 0\n", s / t * 1000 }' \
            >>"$XS_DIR/idle"
        return
    fi
    if [ "$turn" = x11 ]; then
        xs_launch "$name" "$program"
        pid=$XS_LAUNCHED server=$XS_SERVER_PID
        xs_window "$pid" >/dev/null || { echo "no X11 window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    else
        case "$turn" in wayland) ws_launch "$name" "$program" ;; floor) ws_launch "$name" "$floor" ;;
            shaped) ws_launch "$name" "$shaped" ;; esac
        pid=$XS_LAUNCHED server=$WS_SWAY_PID
        ws_window "$pid" || { echo "no Wayland window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    fi
    sleep "$settle"
    p0=$(cpu_ns "$pid") s0=$(cpu_ns "$server") c0=$(switches "$pid") e0=$(event_threads "$pid")
    t0=$(date +%s%N)
    sleep "$seconds"
    p1=$(cpu_ns "$pid") s1=$(cpu_ns "$server") c1=$(switches "$pid") e1=$(event_threads "$pid")
    t1=$(date +%s%N)
    rss=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status)
    gl=$(mesa "$pid")
    [ -z "$gl" ] || echo "$turn run $2: OpenGL implementation mapped: $gl" >>"$XS_DIR/gl"
    kill -TERM "$pid"
    xs_wait_exit "$name" 5000 >/dev/null || { echo "$turn did not end on SIGTERM" >&2; exit 1; }
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v r="$rss" -v c=$((c1 - c0)) \
        -v ec=$((${e1% *} - ${e0% *})) -v es=$((${e1#* } - ${e0#* })) \
        'BEGIN { printf "%.2f %.2f %d %.1f %.2f %.1f\n", p / t * 1000, s / t * 1000, r,
                 c / t * 1e9, ec / t * 1000, es / t * 1e9 }' >>"$XS_DIR/$turn"
}

turns="x11 wayland floor shaped idle"
for ((run = 1; run <= runs; run++)); do
    order=$turns
    ((run % 2)) || order=$(echo $turns | tr ' ' '\n' | tac | tr '\n' ' ')
    for turn in $order; do measure "$turn" "$run"; done
    line="run $run:"
    for turn in $turns; do line="$line $turn $(sed -n "${run}p" "$XS_DIR/$turn" | cut -d' ' -f1,2) |"; done
    echo "$line (client, server ms of CPU a second)"
done

# summary COLUMN FILE [UNIT [DIVISOR]]: median (min-max) of a column, divided by DIVISOR.
summary() {
    cut -d' ' -f"$1" "$2" | sort -g | awk -v unit="${3- ms/s}" -v d="${4-1}" '{ v[NR] = $1 / d } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f%s (%.1f-%.1f)", m, unit, v[1], v[NR] }'
}
# ratio AWK_EXPRESSION: median (min-max) of a run-by-run value, from the turns' columns side
# by side: $1.. X11's, $7.. Wayland's, $13.. the floor's, $19.. the shaped floor's.
ratio() {
    paste -d' ' "$XS_DIR/x11" "$XS_DIR/wayland" "$XS_DIR/floor" "$XS_DIR/shaped" |
        awk "{ print $1 }" | sort -g | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
echo "over $runs runs of ${seconds} s, sway at scale $scale, medians (min-max):"
echo "  program on X11         $(summary 1 "$XS_DIR/x11");  Xvfb $(summary 2 "$XS_DIR/x11")"
echo "  program on Wayland     $(summary 1 "$XS_DIR/wayland");  sway $(summary 2 "$XS_DIR/wayland")"
echo "  floor, top-level       $(summary 1 "$XS_DIR/floor");  sway $(summary 2 "$XS_DIR/floor")"
echo "  floor, program's shape $(summary 1 "$XS_DIR/shaped");  sway $(summary 2 "$XS_DIR/shaped")"
echo "  sway with no client    $(summary 2 "$XS_DIR/idle")"
echo "  client + server, to the program + Xvfb (run by run):"
echo "    program + sway $(ratio '($7 + $8) / ($1 + $2)')," \
    "floor + sway $(ratio '($13 + $14) / ($1 + $2)')," \
    "shaped floor + sway $(ratio '($19 + $20) / ($1 + $2)')"
echo "  the program alone, Wayland / X11: $(ratio '$7 / $1') (run by run)"
echo "  peak RSS: X11 $(summary 3 "$XS_DIR/x11" " MB" 1024), Wayland" \
    "$(summary 3 "$XS_DIR/wayland" " MB" 1024); Wayland - X11 $(ratio '($9 - $3) / 1024') MB"
echo "  context switches a second: X11 $(summary 4 "$XS_DIR/x11" ""), Wayland" \
    "$(summary 4 "$XS_DIR/wayland" ""), of which Qt's Wayland event threads" \
    "$(summary 6 "$XS_DIR/wayland" "") (their CPU $(summary 5 "$XS_DIR/wayland"))"
if [ -s "$XS_DIR/gl" ]; then cat "$XS_DIR/gl"; else echo "  no OpenGL implementation mapped"; fi

# syscalls NAME: system calls a second of the run NAME (its pid in XS_LAUNCHED), all threads,
# counted by strace over 5 s.
syscalls() {
    sleep "$settle"
    timeout 5 strace -f -c -p "$XS_LAUNCHED" -o "$XS_DIR/$1.strace" 2>/dev/null || true
    awk '$NF == "total" { printf "%.0f", $(NF - 2) / 5 }' "$XS_DIR/$1.strace"
}
xs_launch calls-x11 "$program"
xs_window "$XS_LAUNCHED" >/dev/null || { echo "no X11 window" >&2; exit 1; }
x11_calls=$(syscalls calls-x11)
kill -TERM "$XS_LAUNCHED"
xs_wait_exit calls-x11 5000 >/dev/null || true
ws_launch calls-wayland "$program"
ws_window "$XS_LAUNCHED" || { echo "no Wayland window" >&2; exit 1; }
wayland_calls=$(syscalls calls-wayland)
kill -TERM "$XS_LAUNCHED"
xs_wait_exit calls-wayland 5000 >/dev/null || true
echo "  system calls a second (strace, 5 s): X11 $x11_calls, Wayland $wayland_calls"

# The pictures a second on Wayland: the canvas's buffers in the protocol log of one more run
# (after the settling time only the canvas attaches buffers).
ws_launch count "$program" WAYLAND_DEBUG=client
ws_window "$XS_LAUNCHED" || { echo "no Wayland window" >&2; exit 1; }
sleep "$settle"
c0=$(grep -c '\.attach(' "$XS_DIR/count.err" || true) t0=$(date +%s%N)
sleep 5
c1=$(grep -c '\.attach(' "$XS_DIR/count.err" || true) t1=$(date +%s%N)
kill -TERM "$XS_LAUNCHED"
xs_wait_exit count 5000 >/dev/null || true
awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "  pictures a second on Wayland: %.1f\n", c / t * 1e9 }'
