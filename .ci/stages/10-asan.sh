#!/usr/bin/env bash
# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors. The fault
# tests are left to the tests stage: they run once per CI run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui package
build_preset asan
# The asan test preset's settings, with the fault tests left out as well: on the command line
# beside --preset, a label filter would not replace the preset's own.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure --no-tests=error -j 8 --timeout 300 \
    --label-exclude '^(faults|wayland)$'
