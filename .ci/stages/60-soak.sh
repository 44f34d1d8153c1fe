#!/usr/bin/env bash
# Reliability in a real window: the fault tests, then two minutes of random input (the soak's
# full half hour is run by hand; see tests/soak/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build gui
cmake --preset default >/dev/null
cmake --build --preset default --target polyhedra
ctest --preset default -L faults
tests/soak/soak.sh -d "${POLYHEDRA_SOAK_DURATION:-2m}" build/default/app/polyhedra
