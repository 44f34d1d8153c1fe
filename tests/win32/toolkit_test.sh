#!/usr/bin/env bash
# Runs the backend's tests under wine in a virtual X server of their own (display :95):
#   toolkit_test.sh PROGRAM WINE_RUN PREFIX WORK
set -euo pipefail
program=$1 wine_run=$2 prefix=$3 work=$4
mkdir -p "$work"
. "$(dirname "$0")/x_session.sh"
trap stop_x EXIT
start_x 95 openbox -screen 0 1920x1200x24
"$wine_run" "$prefix" "$program"
