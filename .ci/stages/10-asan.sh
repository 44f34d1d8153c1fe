#!/usr/bin/env bash
# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors; the fault
# tests too, after the rest, so that their time bounds are kept on a machine the other tests no
# longer load.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui package
build_preset asan
# The asan test preset's settings, the label filter given here: on the command line beside
# --preset, a label filter would not replace the preset's own.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_ctest() { ctest --test-dir build/asan --output-on-failure --no-tests=error --timeout 300 "$@"; }
asan_ctest -j "$(test_jobs)" --label-exclude '^(faults|wayland)$'
asan_ctest -j 4 --label-regex '^faults$'
