#!/usr/bin/env bash
# Accessibility over the real AT-SPI bus: the a11y tests (a session bus and an accessibility
# bus of their own, a screen reader announced, pyatspi reading the program under Xvfb and
# openbox), then the request round-trip benchmark, whose figures are printed, not judged.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build gui a11y
. testing/a11y_session.sh
a11y_require_tools
cmake --preset default >/dev/null
cmake --build --preset default --target polyhedra
ctest --preset default -L a11y
bench/atspi_latency.sh --runs 3 build/default/app/polyhedra
