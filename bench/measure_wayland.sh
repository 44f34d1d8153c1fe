#!/usr/bin/env bash
# The program's CPU and wake-ups while it animates on Wayland, natively in two headless
# compositors side by side, sway 1.7 (wlroots, pixman) and weston 10 (headless backend, pixman),
# beside the least client there is in the program's shape, with X11 (Xvfb with openbox) for
# reference. Each run takes its turns in an order reversed every other run, each measured for S
# seconds after a settling time from the CPU time of all the process's threads (schedstat, in
# ns) and their voluntary context switches (each one a sleep that something ended: a wake-up):
#   x11            the program and Xvfb
#   sway, weston   the program and the compositor
#   sway-floor, weston-floor
#                  polyhedra-wayland-floor --subsurface (bench/floor) and the compositor: a bare
#                  wl_shm client showing the same pictures with the same damage on a sub-surface
#                  over a 640 x 540 window, the program's shape, no toolkit, no threads
#   idle           both compositors with no client
# Prints median, minimum and maximum over the runs, the ratios program + compositor to floor +
# compositor taken run by run, the wake-ups a picture of the program's threads (its main thread
# and Qt's two Wayland event threads apart) and of the floor, the program's peak RSS, and whether
# an OpenGL implementation (Mesa) was mapped; then, from one more run on each compositor, the
# program's pictures a second (the canvas's buffers in the protocol log) and, on sway, its
# system calls a second (strace) beside X11's.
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
sway_display=$WS_DISPLAY

# weston beside sway, in the same runtime directory as the same user, one headless output of
# the same size (pixman, no idle timeout: it never blanks while measured).
weston_display=weston-measure
(exec env -i PATH=/usr/bin:/bin HOME="$WS_RUNTIME" XDG_RUNTIME_DIR="$WS_RUNTIME" "${WS_AS[@]}" \
    weston --backend=headless-backend.so --use-pixman --width=$((1280 * scale)) \
    --height=$((1024 * scale)) --scale="$scale" --socket="$weston_display" --idle-time=0 \
    >"$XS_DIR/weston.log" 2>&1) &
weston_pid=$!
disown "$weston_pid"
xs_track "$weston_pid"
xs_wait_until 5000 test -S "$WS_RUNTIME/$weston_display" ||
    { echo "measure_wayland: weston did not start" >&2; tail -n 20 "$XS_DIR/weston.log" >&2; exit 1; }

# CPU time of all threads of process $1 so far, in ns (printed whole: awk would print a large
# sum in floating-point notation).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }

# Voluntary context switches so far of process $1's threads: "all main events", the last the
# threads named WaylandEventThr (Qt's).
wakeups() {
    local t all=0 main=0 events=0 n
    for t in /proc/"$1"/task/*; do
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
        all=$((all + n))
        [ "${t##*/}" != "$1" ] || main=$n
        [ "$(cat "$t/comm" 2>/dev/null)" != WaylandEventThr ] || events=$((events + n))
    done
    echo "$all $main $events"
}

# CPU time in ns so far of the threads of process $1 named WaylandEventThr.
event_cpu_ns() {
    local t cpu=0
    for t in /proc/"$1"/task/*; do
        [ "$(cat "$t/comm" 2>/dev/null)" = WaylandEventThr ] || continue
        cpu=$((cpu + $(cut -d' ' -f1 "$t/schedstat")))
    done
    echo "$cpu"
}

# The OpenGL implementation's libraries process $1 has mapped (Qt Gui's own link to the
# dispatchers libEGL/libOpenGL is there on both platforms).
mesa() { { grep -oE '(libEGL_|libGLX_|_dri\.so|libLLVM|libgbm|libglapi)[^ /]*' /proc/"$1"/maps || true; } | sort -u | tr '\n' ' '; }

# The floor client in the program's shape, for ws_launch (which takes no arguments).
shaped=$XS_DIR/bin/polyhedra-wayland-floor-shaped
mkdir -p -m 755 "$XS_DIR/bin"
install -m 755 "$floor" "$XS_DIR/bin/polyhedra-wayland-floor"
printf '#!/bin/sh\nexec %q --subsurface\n' "$XS_DIR/bin/polyhedra-wayland-floor" >"$shaped"
chmod 755 "$shaped"

# on_compositor NAME: the next launches go to that compositor; sets server.
on_compositor() {
    case "$1" in
    sway) WS_DISPLAY=$sway_display server=$WS_SWAY_PID ;;
    weston) WS_DISPLAY=$weston_display server=$weston_pid ;;
    esac
}

# Waits until the client of the last ws_launch has its window on the screen; weston has no
# way to ask, so there it is a second more of settling, and the client must still be running.
client_shown() {  # compositor pid
    case "$1" in
    sway) ws_window "$2" ;;
    weston) sleep 1; kill -0 "$2" 2>/dev/null ;;
    esac
}

# measure TURN RUN: one turn of a run; appends to $XS_DIR/TURN "client_ms_per_s
# server_ms_per_s peak_rss_kB wakeups_per_s main_wakeups_per_s event_thread_wakeups_per_s
# event_thread_ms_per_s" (idle: "0 sway_ms_per_s weston_ms_per_s").
measure() {
    local turn=$1 name="$1-$2" pid p0 p1 s0 s1 w0 w1 e0 e1 t0 t1 rss gl
    if [ "$turn" = idle ]; then
        sleep "$settle"
        s0=$(cpu_ns "$WS_SWAY_PID") w0=$(cpu_ns "$weston_pid") t0=$(date +%s%N)
        sleep "$seconds"
        s1=$(cpu_ns "$WS_SWAY_PID") w1=$(cpu_ns "$weston_pid") t1=$(date +%s%N)
        awk -v s=$((s1 - s0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) \
            'BEGIN { printf "0 %.2f %.2f\n", s / t * 1000, w / t * 1000 }' >>"$XS_DIR/idle"
        return
    fi
    if [ "$turn" = x11 ]; then
        xs_launch "$name" "$program"
        pid=$XS_LAUNCHED server=$XS_SERVER_PID
        xs_window "$pid" >/dev/null || { echo "no X11 window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    else
        on_compositor "${turn%-floor}"
        case "$turn" in *-floor) ws_launch "$name" "$shaped" ;; *) ws_launch "$name" "$program" ;; esac
        pid=$XS_LAUNCHED
        client_shown "${turn%-floor}" "$pid" ||
            { echo "$turn: no Wayland window" >&2; cat "$XS_DIR/$name.err" >&2; exit 1; }
    fi
    sleep "$settle"
    p0=$(cpu_ns "$pid") s0=$(cpu_ns "$server") w0=$(wakeups "$pid") e0=$(event_cpu_ns "$pid")
    t0=$(date +%s%N)
    sleep "$seconds"
    p1=$(cpu_ns "$pid") s1=$(cpu_ns "$server") w1=$(wakeups "$pid") e1=$(event_cpu_ns "$pid")
    t1=$(date +%s%N)
    rss=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status)
    gl=$(mesa "$pid")
    [ -z "$gl" ] || echo "$turn run $2: OpenGL implementation mapped: $gl" >>"$XS_DIR/gl"
    kill -TERM "$pid"
    xs_wait_exit "$name" 5000 >/dev/null || { echo "$turn did not end on SIGTERM" >&2; exit 1; }
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v r="$rss" -v e=$((e1 - e0)) \
        -v w0="$w0" -v w1="$w1" 'BEGIN { split(w0, a, " "); split(w1, b, " ")
            printf "%.2f %.2f %d %.1f %.1f %.1f %.2f\n", p / t * 1000, s / t * 1000, r,
                (b[1] - a[1]) / t * 1e9, (b[2] - a[2]) / t * 1e9, (b[3] - a[3]) / t * 1e9,
                e / t * 1000 }' >>"$XS_DIR/$turn"
}

turns="x11 sway sway-floor weston weston-floor idle"
for ((run = 1; run <= runs; run++)); do
    order=$turns
    ((run % 2)) || order=$(echo $turns | tr ' ' '\n' | tac | tr '\n' ' ')
    for turn in $order; do measure "$turn" "$run"; done
    line="run $run:"
    for turn in $turns; do line="$line $turn $(sed -n "${run}p" "$XS_DIR/$turn" | cut -d' ' -f1,2) |"; done
    echo "$line (client, server ms of CPU a second)"
done

# The pictures a second on a compositor: the canvas's buffers in the protocol log of one more
# run (after the settling time only the canvas attaches buffers).
pictures_per_s() {  # compositor
    local c0 c1 t0 t1
    on_compositor "$1"
    ws_launch "count-$1" "$program" WAYLAND_DEBUG=client
    client_shown "$1" "$XS_LAUNCHED" || { echo "$1: no Wayland window" >&2; exit 1; }
    sleep "$settle"
    c0=$(grep -c '\.attach(' "$XS_DIR/count-$1.err" || true) t0=$(date +%s%N)
    sleep 5
    c1=$(grep -c '\.attach(' "$XS_DIR/count-$1.err" || true) t1=$(date +%s%N)
    kill -TERM "$XS_LAUNCHED"
    xs_wait_exit "count-$1" 5000 >/dev/null || true
    awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", c / t * 1e9 }'
}
sway_pictures=$(pictures_per_s sway)
weston_pictures=$(pictures_per_s weston)

# summary COLUMN FILE [UNIT [DIVISOR]]: median (min-max) of a column, divided by DIVISOR.
summary() {
    cut -d' ' -f"$1" "$2" | sort -g | awk -v unit="${3- ms/s}" -v d="${4-1}" '{ v[NR] = $1 / d } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f%s (%.1f-%.1f)", m, unit, v[1], v[NR] }'
}
# ratio AWK_EXPRESSION: median (min-max) of a run-by-run value, from the turns' columns side
# by side: $1.. X11's, $8.. sway's, $15.. sway's floor's, $22.. weston's, $29.. weston's floor's.
ratio() {
    paste -d' ' "$XS_DIR/x11" "$XS_DIR/sway" "$XS_DIR/sway-floor" "$XS_DIR/weston" \
        "$XS_DIR/weston-floor" | awk "{ print $1 }" | sort -g | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}
echo "over $runs runs of ${seconds} s, the compositors at scale $scale, medians (min-max):"
echo "  program on X11             $(summary 1 "$XS_DIR/x11");  Xvfb $(summary 2 "$XS_DIR/x11")"
for c in sway weston; do
    printf '  program on %-15s%s;  %s %s\n' "$c" "$(summary 1 "$XS_DIR/$c")" "$c" \
        "$(summary 2 "$XS_DIR/$c")"
    printf '  floor on %-17s%s;  %s %s\n' "$c" "$(summary 1 "$XS_DIR/$c-floor")" "$c" \
        "$(summary 2 "$XS_DIR/$c-floor")"
done
echo "  the compositors with no client: sway $(summary 2 "$XS_DIR/idle"), weston $(summary 3 "$XS_DIR/idle")"
echo "  program + compositor to floor + compositor (run by run), target <= 1.15:"
echo "    sway $(ratio '($8 + $9) / ($15 + $16)'), weston $(ratio '($22 + $23) / ($29 + $30)')"
echo "  the program alone to the floor: sway $(ratio '$8 / $15'), weston $(ratio '$22 / $29')"
echo "  pictures a second: sway $sway_pictures, weston $weston_pictures"
for c in sway weston; do
    p=${c}_pictures
    echo "  wake-ups a picture on $c, target <= 3: program $(summary 4 "$XS_DIR/$c" "" "${!p}")," \
        "of which its main thread $(summary 5 "$XS_DIR/$c" "" "${!p}") and Qt's event threads" \
        "$(summary 6 "$XS_DIR/$c" "" "${!p}") (their CPU $(summary 7 "$XS_DIR/$c")); the floor" \
        "$(summary 4 "$XS_DIR/$c-floor" "" 20)"
done
echo "  wake-ups a picture on X11: $(summary 4 "$XS_DIR/x11" "" 20)"
echo "  peak RSS: X11 $(summary 3 "$XS_DIR/x11" " MB" 1024), sway" \
    "$(summary 3 "$XS_DIR/sway" " MB" 1024), weston $(summary 3 "$XS_DIR/weston" " MB" 1024)"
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
on_compositor sway
ws_launch calls-wayland "$program"
ws_window "$XS_LAUNCHED" || { echo "no Wayland window" >&2; exit 1; }
wayland_calls=$(syscalls calls-wayland)
kill -TERM "$XS_LAUNCHED"
xs_wait_exit calls-wayland 5000 >/dev/null || true
echo "  system calls a second (strace, 5 s): X11 $x11_calls, sway $wayland_calls"
