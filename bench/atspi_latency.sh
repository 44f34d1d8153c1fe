#!/usr/bin/env bash
# AT-SPI request round trip: how long a screen reader waits for each answer from the program.
# Each PROGRAM runs in turn, run after run, in one X session (Xvfb and openbox, displays :116
# to :119) with an accessibility bus and a screen reader announced (testing/a11y_session.sh);
# bench/atspi_latency.py asks each run REQUESTS requests one after the other, then prints the
# median, 90th percentile and worst per program over all its requests.
#
# Usage: bench/atspi_latency.sh [--runs N] [--requests M] PROGRAM...
#   e.g. bench/atspi_latency.sh old/polyhedra build/default/app/polyhedra
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TESTING=$(cd "$HERE/../testing" && pwd)
. "$TESTING/x_session.sh"
. "$TESTING/a11y_session.sh"
a11y_session "$@"

runs=5 requests=40
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --requests) requests=${2:?}; shift 2 ;;
    -*) echo "atspi_latency.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: atspi_latency.sh [--runs N] [--requests M] PROGRAM..." >&2; exit 2; }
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
i=0
for program in "$@"; do
    i=$((i + 1))
    "$A11Y_PYTHON" "$HERE/atspi_latency.py" report "$program" "$XS_DIR/p$i.times" || exit 1
done
