#!/usr/bin/env bash
# valgrind memcheck: polyhedra-render along its main paths and its error paths, then the
# program itself for a few seconds on Qt's offscreen platform, ended by SIGTERM (a close
# request). No memory errors and no definite leaks; only the toolkit's own leaks are
# suppressed, each for the reason given in tests/valgrind/qt.supp.
#   POLYHEDRA_VALGRIND_SECONDS  how long the program runs in its main loop before SIGTERM
#                               (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build valgrind

seconds=${POLYHEDRA_VALGRIND_SECONDS:-5}
build=build/ci
cmake --preset ci >/dev/null
# The program's target exists only where this platform's window backend is in the tree.
targets=polyhedra-render
ninja -C "$build" -t query polyhedra >/dev/null 2>&1 && targets="$targets polyhedra"
# shellcheck disable=SC2086
cmake --build --preset ci --target $targets

scratch=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

readonly memcheck_failed=99
memcheck=(valgrind --tool=memcheck "--error-exitcode=$memcheck_failed" --leak-check=full
          --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes
          --num-callers=40)
failed=0
run=0

# Shows one run's outcome; fails the stage unless it ended with the expected status.
judge() {  # judge NAME EXPECTED STATUS LOG
    local name=$1 expected=$2 status=$3 log=$4
    if [ "$status" -eq "$expected" ]; then
        echo "ok    $name (status $status)"
        return
    fi
    failed=1
    if [ "$status" -eq "$memcheck_failed" ]; then
        echo "FAIL  $name: memcheck found errors or definite leaks"
    else
        echo "FAIL  $name: status $status, expected $expected"
    fi
    # The report without valgrind's banner.
    sed -n '/^==[0-9]*== Command:/,$p' "$log" | head -n 200
}

render() {  # render EXPECTED ARGS...
    local expected=$1 status=0
    shift
    run=$((run + 1))
    local log="$scratch/render-$run.log"
    "${memcheck[@]}" --log-file="$log" "$build/tools/polyhedra-render" "$@" \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    judge "polyhedra-render $*" "$expected" "$status" "$log"
}

echo "-- polyhedra-render"
render 0 --frames 5 --png "$scratch/frame-%d.png"
render 0 --trace --state --angles 360,360,360 --frames 3
render 0 --help
render 2 --angles 1,2
render 2 --frames 0
render 2 --png "$scratch/missing/picture.png"
render 0 --frames 5 --gif "$scratch/animation.gif"
render 0 --frames 3 --gif=-
render 2 --gif "$scratch/missing/animation.gif"

# True while the program sleeps between two pictures, in the main loop: the kernel shows that
# sleep, a wait in Qt's event loop, as the wait channel of its main thread. Start-up under
# memcheck takes a few seconds.
in_main_loop() { grep -qsE 'poll_schedule_timeout|hrtimer_nanosleep' /proc/"$1"/task/"$1"/wchan; }

alive() { kill -0 "$1" 2>/dev/null; }

# Waits up to $2 tenths of a second for the process to end; false if it is still running.
await_end() {
    for _ in $(seq "$2"); do
        alive "$1" || return 0
        sleep 0.1
    done
    ! alive "$1"
}

program_under_memcheck() {
    local log="$scratch/program.log" status=0
    QT_QPA_PLATFORM=offscreen "${memcheck[@]}" --log-file="$log" \
        --suppressions=tests/valgrind/qt.supp "$program" >"$scratch/out" 2>"$scratch/err" &
    program_pid=$!
    for _ in $(seq 600); do
        in_main_loop "$program_pid" || ! alive "$program_pid" && break
        sleep 0.1
    done
    in_main_loop "$program_pid" || echo "note: the main loop was not seen to start within 60 s"
    sleep "$seconds"
    if ! alive "$program_pid"; then
        wait "$program_pid" || status=$?
        program_pid=""
        echo "FAIL  the program ended by itself before SIGTERM, status $status"
        cat "$scratch/err"
        failed=1
        return
    fi
    kill -TERM "$program_pid"
    # One more picture and the shutdown, then memcheck's leak search: well within 60 s.
    if ! await_end "$program_pid" 600; then
        echo "FAIL  the program did not end within 60 s of SIGTERM"
        failed=1
        return
    fi
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 143 ] && echo "(ended by the signal itself: SIGTERM not handled)"
    judge "polyhedra (SIGTERM after ${seconds} s in the main loop)" 0 "$status" "$log"
}

echo "-- the program on the offscreen platform, ${seconds} s in its main loop, then SIGTERM"
program="$build/app/polyhedra"
if [ -x "$program" ]; then
    program_under_memcheck
else
    echo "skipped: $program is not built (this platform's window backend is not in the tree)"
fi
[ "$failed" -eq 0 ] || { echo "memcheck stage failed" >&2; exit 1; }
