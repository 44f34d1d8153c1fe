#!/usr/bin/env bash
# The toolkit contract's suite (testing/toolkit_conformance.h) against the Qt backend on a real
# X server of its own, Xvfb with openbox, on Qt's xcb platform:
#   conformance_test.sh PROGRAM
set -euo pipefail
program=$1
. "$(dirname "$0")/../../testing/x_session.sh"
xs_begin qt-conformance
xs_start_server 170 171 172 173 174
xdotool mousemove 0 0  # the pointer away from the windows the tests make
xs_start_wm
QT_QPA_PLATFORM=xcb timeout -k 5 200 "$program"
