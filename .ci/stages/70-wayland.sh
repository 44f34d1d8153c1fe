#!/usr/bin/env bash
# Wayland: the program natively in a headless sway of each test's own (tests/wayland, label
# wayland; sway, grim, wtype and Qt's Wayland plugin), then Qt's own title bar where the
# compositor draws none, under weston's headless backend (tests/wayland/decorations.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build wayland

. testing/x_session.sh
. testing/wayland_session.sh
missing=$(ws_need_tools) || { echo "$missing" >&2; exit 1; }
command -v weston >/dev/null || { echo "missing for the Wayland stage: weston" >&2; exit 1; }

cmake --preset ci >/dev/null
cmake --build --preset ci --target polyhedra canvas_check
ctest --test-dir build/ci -L wayland --no-tests=error --output-on-failure -j 4
bash tests/wayland/decorations.sh build/ci/app/polyhedra
