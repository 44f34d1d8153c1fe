#!/usr/bin/env bash
# Installs what is missing, builds, and opens the program's window.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages build
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/default/app/polyhedra
