#!/usr/bin/env bash
# AT-SPI request round trip: how long a screen reader waits for each answer from the program.
# Each PROGRAM runs in turn, run after run, in one X session (Xvfb and openbox, displays :116
# to :119) with an accessibility bus and a screen reader announced (testing/a11y_session.sh);
# bench/atspi_latency.py asks each run REQUESTS requests one after the other, each followed by
# one the AT-SPI registry answers on the same bus (the baseline), then prints the median, 90th
# percentile and worst per program over all its requests, and its median over the registry's.
# With --bound R, that ratio above R for any program fails the run (status 1).
#
# Usage: bench/atspi_latency.sh [--runs N] [--requests M] [--bound R] PROGRAM...
#   e.g. bench/atspi_latency.sh old/polyhedra build/default/app/polyhedra
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TESTING=$(cd "$HERE/../testing" && pwd)
. "$TESTING/x_session.sh"
. "$TESTING/a11y_session.sh"
a11y_session "$@"

runs=5 requests=40 bound=""
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --requests) requests=${2:?}; shift 2 ;;
    --bound) bound=${2:?}; shift 2 ;;
    -*) echo "atspi_latency.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: atspi_latency.sh [--runs N] [--requests M] [--bound R] PROGRAM..." >&2; exit 2; }
for p in "$@"; do [ -x "$p" ] || { echo "atspi_latency.sh: no program at $p" >&2; exit 2; }; done
a11y_require_tools || exit 1

xs_begin atspi-bench
xs_start_server 116 117 118 119 || exit 1
xs_start_wm || exit 1
a11y_start_bus || exit 1
for ((run = 1; run <= runs; run++)); do
    i=0
    for program in "$@"; do
        i=$((i + 1))
        xs_launch "p$i" "$program"
        win=$(xs_window "$XS_LAUNCHED") || { echo "$program: no window" >&2; exit 1; }
        xs_activate "$win"
        timeout 60 "$A11Y_PYTHON" "$HERE/atspi_latency.py" measure "$XS_LAUNCHED" "$requests" \
            >>"$XS_DIR/p$i.times" || { echo "$program: the requests failed" >&2; exit 1; }
        kill -TERM "$XS_LAUNCHED"
        xs_wait_exit "p$i" 5000 >/dev/null || { echo "$program: did not end" >&2; exit 1; }
    done
done
i=0 status=0
for program in "$@"; do
    i=$((i + 1))
    # shellcheck disable=SC2086  # no bound: no argument
    "$A11Y_PYTHON" "$HERE/atspi_latency.py" report "$program" "$XS_DIR/p$i.times" $bound ||
        status=1
done
exit "$status"
