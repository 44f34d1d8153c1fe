#!/usr/bin/env bash
# Wayland: the program natively in a headless sway of each test's own (tests/wayland, label
# wayland; sway, grim, wtype and Qt's Wayland plugin), then Qt's own title bar where the
# compositor draws none, under weston's headless backend (tests/wayland/decorations.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build wayland

. testing/x_session.sh
. testing/wayland_session.sh
missing=$(ws_need_tools) || { echo "$missing" >&2; exit 1; }
command -v weston >/dev/null || { echo "missing for the Wayland stage: weston" >&2; exit 1; }

build_preset ci polyhedra canvas_check  # the tests stage builds in the same tree meanwhile
ctest --test-dir build/ci -L wayland --no-tests=error --output-on-failure -j 4
bash tests/wayland/decorations.sh build/ci/app/polyhedra
