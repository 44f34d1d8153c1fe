#!/usr/bin/env bash
# Reliability in a real window: two minutes of random input (the soak's full half hour is run
# by hand; see tests/soak/README.md). The fault tests run in the tests stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui
build_preset ci polyhedra
/usr/bin/python3 tests/soak/soak.py -d "${POLYHEDRA_SOAK_DURATION:-2m}" build/ci/app/polyhedra
