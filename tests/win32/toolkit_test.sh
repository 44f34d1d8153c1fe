#!/usr/bin/env bash
# Runs the backend's tests under wine in a virtual X session of their own:
#   toolkit_test.sh PROGRAM WINE_RUN PREFIX
# The screen is larger than the window at twice the scale, which the tests also lay out.
set -euo pipefail
program=$1 wine_run=$2 prefix=$3
. "$(dirname "$0")/../../testing/x_session.sh"
xs_begin win32-toolkit
XS_XVFB_ARGS="-screen 0 1920x1200x24"  # read by xs_start_server
xs_start_server 95 96 97 98 99
xdotool mousemove 0 0  # the pointer away from the windows the tests make
xs_start_wm
timeout -k 5 200 "$wine_run" "$prefix" "$program"
WINEPREFIX=$prefix timeout 30 wineserver -w
