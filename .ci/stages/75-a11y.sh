#!/usr/bin/env bash
# Accessibility: the tests over the real AT-SPI bus run with the rest of the suite (the tests
# stage, and again under the sanitizers); this stage measures the request round trip against
# the AT-SPI registry's on the same bus, measured alongside. The program's median must stay
# within 10 x the registry's: it answers in about 1.5 x, and a loop that keeps the toolkit
# from its requests (a blocking wait between pictures) in about 200 x.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build gui a11y
. testing/a11y_session.sh
a11y_require_tools
build_preset ci polyhedra  # the tests stage builds in the same tree meanwhile
bench/atspi_latency.sh --runs 3 --bound 10 build/ci/app/polyhedra
