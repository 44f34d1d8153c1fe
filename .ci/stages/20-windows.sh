#!/usr/bin/env bash
# The Windows program: cross-built with mingw-w64, its unit tests run under wine, and the
# window tests under wine in virtual X servers of their own (displays :95 to :97).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages windows gui
cmake --workflow --preset windows
