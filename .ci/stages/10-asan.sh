#!/usr/bin/env bash
# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors. The fault
# tests are left to the tests stage: they run once per CI run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui package
build_preset asan
ctest --preset asan --label-exclude '^(faults|wayland)$'
