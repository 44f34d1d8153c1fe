#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each for a
# fixed time from its seed corpus, both at once. Any crash, sanitizer report, mismatch or slow
# input fails the stage; the input that did it is kept and shown.
#   POLYHEDRA_FUZZ_SECONDS  time per target (default 45)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build fuzz
require_tools clang++

seconds=${POLYHEDRA_FUZZ_SECONDS:-45}
targets="fuzz_surface fuzz_frame"
cmake --preset fuzz >/dev/null
# shellcheck disable=SC2086
cmake --build --preset fuzz --target $targets

# The corpus grows as the fuzzer runs: work on a copy, never on the committed seeds.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1

pids=""
for target in $targets; do
    mkdir -p "$scratch/$target/corpus"
    cp fuzz/corpus/"$target"/* "$scratch/$target/corpus/"
    # -timeout: the slowest input these targets allow takes well under half a second; a line
    # walked over its whole 32-bit length would take far longer than 5.
    build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$scratch/$target/" "$scratch/$target/corpus" \
        >"$scratch/$target/log" 2>&1 &
    pids="$pids $!"
done

failed=0
set -- $pids
for target in $targets; do
    status=0
    wait "$1" || status=$?
    shift
    log="$scratch/$target/log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    checked=$(sed -n "s/^$target: \(.* checked\)$/\1/p" "$log")
    corpus=$(find "$scratch/$target/corpus" -type f | wc -l)
    echo "$target: ${runs:-?} inputs (${checked:-?}) in ${seconds} s, ${rate:-?} inputs/s," \
        "corpus $corpus files, status $status"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "---- $target log (last 60 lines)"
        tail -n 60 "$log"
        for input in "$scratch/$target"/crash-* "$scratch/$target"/timeout-* \
            "$scratch/$target"/oom-* "$scratch/$target"/leak-*; do
            [ -e "$input" ] || continue
            echo "---- $(basename "$input") (run it with: build/fuzz/fuzz/$target FILE)"
            od -A d -t x1 "$input" | head -n 40
        done
    fi
done
[ "$failed" -eq 0 ] || { echo "fuzzing found a fault" >&2; exit 1; }
