#!/usr/bin/env bash
# Escape as the keymap has it, by both of the toolkit's ways of reading the keyboard (the raw
# key events, and the question to the server that stands in where none come): Escape itself;
# Caps Lock made Escape before the connection opens (before) and while it is open (while);
# and, once Caps Lock made Escape is set back while the connection is open, Caps Lock no longer
# Escape and Escape itself still (back).
# Usage: escape_paths.sh TOOL before|while|back   (TOOL: polyhedra-escape-paths)
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -eq 2 ] && [ -x "$1" ] && [[ $2 =~ ^(before|while|back)$ ]] ||
    { echo "usage: $0 TOOL before|while|back"; exit 2; }
tool=$1

xs_begin escape-paths
xs_need setxkbmap xmodmap
xs_start_server $FAULT_DISPLAYS || fault_fail "no X display for the test"
caps=$(xmodmap -pke | awk '$4 == "Caps_Lock" { print $2; exit }')
escape=$(xmodmap -pke | awk '$4 == "Escape" { print $2; exit }')
[ -n "$caps" ] && [ -n "$escape" ] || fault_fail "the keymap has no Caps_Lock or no Escape key"
xs_cmd "$tool" escape "$escape" || fault_fail "Escape itself"
case $2 in
before)
    xs_cmd setxkbmap -option caps:escape || fault_fail "setxkbmap failed"
    xs_cmd "$tool" escape "$caps" || fault_fail "Caps Lock made Escape before the connection"
    ;;
while)
    xs_cmd "$tool" escape "$caps" setxkbmap -option caps:escape ||
        fault_fail "Caps Lock made Escape while the connection is open"
    ;;
back)
    xs_cmd setxkbmap -option caps:escape || fault_fail "setxkbmap failed"
    xs_cmd "$tool" other "$caps" setxkbmap -option ||
        fault_fail "Caps Lock still Escape after the keymap is set back"
    xs_cmd "$tool" escape "$escape" || fault_fail "Escape after the keymap is set back"
    ;;
esac
echo "PASS"
