#!/bin/sh
# Runs a Windows program under wine, quietly, in a wine prefix of its own:
#   wine-run.sh PREFIX PROGRAM [ARG]...
# The prefix is made (or a half-made one completed) on first use, under a lock, so that tests
# started together share it; it is made without a display, whatever DISPLAY says.
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -e "$WINEPREFIX/.made" ]; then
    flock "$WINEPREFIX.lock" sh -c '
        [ -e "$WINEPREFIX/.made" ] && exit 0
        DISPLAY= wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.made"'
fi
exec wine "$@"
