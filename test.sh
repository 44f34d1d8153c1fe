#!/usr/bin/env bash
# Installs what is missing, builds, and runs the preset's tests: every test but those labelled
# wayland, which the test presets leave out (they need the packages of `ensure_packages
# wayland`; .ci/stages/70-wayland.sh runs them). The window tests run in a virtual X server of
# their own. POLYHEDRA_PRESET picks another preset than `default`,
# POLYHEDRA_TEST_PRESET another test preset than that one (CI's desktops: ci-session).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui a11y package
preset=${POLYHEDRA_PRESET:-default}
build_preset "$preset"
ctest --preset "${POLYHEDRA_TEST_PRESET:-$preset}" -j "$(test_jobs)"
