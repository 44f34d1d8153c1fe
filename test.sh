#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (the window tests run in
# a virtual X server of their own).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages build gui a11y
cmake --workflow --preset "${POLYHEDRA_PRESET:-default}"
