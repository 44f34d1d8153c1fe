#!/usr/bin/env bash
# The README's test command with warnings as errors: the whole suite, the fault tests included.
set -euo pipefail
cd "$(dirname "$0")/../.."
POLYHEDRA_PRESET=ci ./test.sh
