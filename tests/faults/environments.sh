#!/usr/bin/env bash
# The program started into an unlucky environment: how it must end, what it must say and how
# soon. One case a run; the table below gives each its expected exit status, its one line on
# stderr (none: "-") and its time bound, counted from the moment of the fault or the signal.
# Usage: environments.sh PROGRAM KEYTOOL CASE
#   KEYTOOL: polyhedra-press-keycode (a key pressed by its code)
set -uo pipefail
. "$(dirname "$0")/fault_session.sh"
[ $# -eq 3 ] && [ -x "$2" ] || { echo "usage: $0 PROGRAM KEYTOOL CASE"; exit 2; }
program=$1 keytool=$2 name=$3

NO_ANSWER="polyhedra: the display does not answer"
LOST="polyhedra: lost the connection to the display"
UNSUPPORTED='polyhedra: the platform "%s" is not supported; QT_QPA_PLATFORM may name xcb or wayland'

# The table: CASE | SETUP | ACTION | STATUS | LINE | BOUND_MS
#   SETUP   what is done before the launch (a function setup_...; its argument after ":")
#   ACTION  what is done to the run: TERM/INT/HUP (that signal, once the program's connection
#           to the server that does not answer is seen: in the middle of its wait), none (the run ends by itself), close (its window is shown and
#           then closed), destroy (another client destroys its window), escape (its window is
#           shown, then the key KEYCODE is pressed), junk (its window is shown, then x_proxy.py
#           sends what the server never sent)
#   STATUS  the exit status (128 + n: killed by signal n)
#   LINE    the one line on stderr; "-": none; "few": Qt's messages, at most three, and then
#           one line that counts the others
table="
args.help          | args:--help                    | none    | 0   | -                                   | 1000
args.h             | args:-h                        | none    | 0   | -                                   | 1000
args.first         | args:--version --help          | none    | 0   | -                                   | 1000
args.version       | args:--version                 | none    | 0   | -                                   | 1000
args.unknown       | args:--bogus                   | none    | 2   | polyhedra: unknown argument '--bogus' (try polyhedra --help) | 1000
args.operand       | args:file.txt                  | none    | 2   | polyhedra: unknown argument 'file.txt' (try polyhedra --help) | 1000
args.after-help    | args:--help -x                 | none    | 2   | polyhedra: unknown argument '-x' (try polyhedra --help) | 1000
platform.xcb       | platform:xcb                   | close   | 0   | -                                   | 3000
platform.eglfs     | platform:eglfs                 | none    | 1   | $(printf "$UNSUPPORTED" eglfs)      | 2000
platform.linuxfb   | platform:linuxfb               | none    | 1   | $(printf "$UNSUPPORTED" linuxfb)    | 2000
platform.vnc       | platform:vnc                   | none    | 1   | $(printf "$UNSUPPORTED" vnc)        | 2000
platform.minimal   | platform:minimal               | none    | 1   | $(printf "$UNSUPPORTED" minimal)    | 2000
bus.silent.TERM    | bus:silent                     | TERM    | 143 | -                                   | 1000
bus.silent.INT     | bus:silent                     | INT     | 130 | -                                   | 1000
bus.silent.HUP     | bus:silent                     | HUP     | 129 | -                                   | 1000
bus.silent         | bus:silent                     | close   | 0   | -                                   | 3000
bus.mute.TERM      | bus:mute                       | TERM    | 143 | -                                   | 1000
bus.mute.INT       | bus:mute                       | INT     | 130 | -                                   | 1000
bus.mute.HUP       | bus:mute                       | HUP     | 129 | -                                   | 1000
bus.mute           | bus:mute                       | close   | 0   | -                                   | 3000
bus.stopped.TERM   | bus:stopped                    | TERM    | 143 | -                                   | 1000
bus.stopped.INT    | bus:stopped                    | INT     | 130 | -                                   | 1000
bus.stopped.HUP    | bus:stopped                    | HUP     | 129 | -                                   | 1000
bus.stopped        | bus:stopped                    | close   | 0   | -                                   | 3000
bus.working        | bus:working                    | close   | 0   | -                                   | 3000
x.silent.TERM      | x:silent                       | TERM    | 143 | -                                   | 1000
x.silent.INT       | x:silent                       | INT     | 130 | -                                   | 1000
x.silent.HUP       | x:silent                       | HUP     | 129 | -                                   | 1000
x.silent           | x:silent                       | none    | 1   | $NO_ANSWER                          | 7000
x.hushed.0.01      | proxy:--silent-after 0.01      | none    | 1   | $NO_ANSWER                          | 7000
x.hushed.0.03      | proxy:--silent-after 0.03      | none    | 1   | $NO_ANSWER                          | 7000
x.hushed.qt        | proxy:--silent-after 0 --only 2 | none   | 1   | $NO_ANSWER                          | 7000
x.hushed.qt.TERM   | proxy:--silent-after 0 --only 2 | TERM   | 143 | -                                   | 1000
x.junk.event       | proxy:--junk event             | junk    | 1   | $LOST                               | 1000
x.junk.error       | proxy:--junk error             | junk    | 1   | $LOST                               | 1000
x.junk.random      | proxy:--junk random            | junk    | 1   | $LOST                               | 1000
wayland.silent.TERM | wayland:forced               | TERM    | 143 | -                                   | 1000
wayland.silent.INT | wayland:forced                 | INT     | 130 | -                                   | 1000
wayland.silent.HUP | wayland:forced                 | HUP     | 129 | -                                   | 1000
wayland.silent     | wayland:forced                 | none    | 1   | $NO_ANSWER                          | 7000
wayland.auto.x11   | wayland:auto                   | close   | 0   | -                                   | 8000
wayland.auto.none  | wayland:alone                  | none    | 1   | $NO_ANSWER                          | 7000
memory.limit       | memory:100000                  | none    | 1   | polyhedra: cannot start a thread (a limit on memory or processes) | 3000
window.destroyed   | plain                          | destroy | 1   | polyhedra: the window was destroyed | 1000
depth.30           | depth:30                       | close   | 0   | -                                   | 3000
depth.8            | depth:8                        | none    | 1   | polyhedra: the screen offers neither 32-, 30-, 24-, 16- nor 15-bit colour | 3000
keymap.caps        | keymap:before                  | escape  | 0   | -                                   | 1000
keymap.change      | keymap:while                   | escape  | 0   | -                                   | 1000
keymap.changed-back | keymap:back                  | escape  | 0   | -                                   | 1000
runtime.foreign    | runtime                        | close   | 0   | -                                   | 3000
scale.0            | scale:0                        | close   | 0   | -                                   | 3000
scale.100          | scale:100                      | close   | 0   | -                                   | 3000
scale.1e300        | scale:1e300                    | close   | 0   | -                                   | 3000
screens.1e-9       | screens:1e-9                   | close   | 0   | -                                   | 3000
screens.named      | screens:screen=1e-9            | close   | 0   | -                                   | 3000
screens.two        | screens:1e-9;100               | close   | 0   | -                                   | 3000
screens.100        | screens:screen=100             | close   | 0   | -                                   | 3000
screens.inf        | screens:inf                    | close   | 0   | -                                   | 3000
qt.evdev           | qt:QT_QPA_GENERIC_PLUGINS=evdevkeyboard:/dev/null | close | 0 | few                   | 3000
qt.font-dpi        | qt:QT_FONT_DPI=1               | close   | 0   | few                                 | 3000
"

row=$(awk -F'|' -v OFS='|' -v n="$name" '{ gsub(/^ +| +$/, "", $1) } $1 == n' <<<"$table")
[ -n "$row" ] || { echo "no case $name in the table"; exit 2; }
field() { cut -d'|' -f"$1" <<<"$row" | sed 's/^ *//; s/ *$//'; }
setup=$(field 2) action=$(field 3) want_status=$(field 4) want_line=$(field 5) bound=$(field 6)
bound=$((bound * FAULT_TIME_SCALE))
setup_kind=${setup%%:*} setup_arg=${setup#*:}
ARGS=()
KEYCODE=""
LIMIT=""

# --- the setups --------------------------------------------------------------------------------

# A D-Bus server on $XS_DIR/bus that takes connections and answers never (silent) or only the
# authentication (mute), each connection noted in $XS_DIR/bus.accepted; a real dbus-daemon,
# stopped (stopped: seen stopped before the program starts) or answering (working).
setup_bus() {
    local kind=$1 pid
    xs_need dbus-daemon python3 ss
    case $kind in
    silent | mute)
        python3 - "$XS_DIR/bus" "$kind" <<'PY' &
import os, socket, sys
path, mode = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(16)
held = []
while True:
    c, _ = s.accept()
    held.append(c)
    with open(path + ".accepted", "a") as f:
        f.write("connection\n")
    if mode == "mute":
        if b"AUTH" in c.recv(4096):
            c.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
PY
        pid=$!
        ;;
    stopped | working)
        dbus-daemon --session --nofork --address="unix:path=$XS_DIR/bus" >"$XS_DIR/bus.log" 2>&1 &
        pid=$!
        ;;
    esac
    xs_track "$pid"
    xs_wait_until 3000 test -S "$XS_DIR/bus" || fault_fail "the test's bus did not start"
    if [ "$kind" = stopped ]; then
        kill -STOP "$pid"
        xs_wait_until 3000 stopped "$pid" || fault_fail "the test's dbus-daemon did not stop"
    fi
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XS_DIR/bus"
}
stopped() { [ "$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null)" = T ]; }

# True once the program's connection to the server that does not answer has been made: the
# silent listeners note each they take, a stopped daemon's wait in its socket's backlog.
waits_on_server() {
    case $setup in
    bus:stopped) ss -xlH src "$XS_DIR/bus" 2>/dev/null | awk '$3 >= 1 { n++ } END { exit !n }' ;;
    bus:*) test -s "$XS_DIR/bus.accepted" ;;
    x:*) test -s "$XS_DIR/silent-display.accepted" ;;
    proxy:*) grep -q "silent after" "$XS_DIR/proxy.err" 2>/dev/null ;;
    wayland:*) test -s "$XS_DIR/wayland-silent.accepted" ;;
    *) return 1 ;;
    esac
}

# The test's X server behind x_proxy.py, given the options $1: the program's DISPLAY only.
setup_proxy() {
    xs_need python3
    # shellcheck disable=SC2086  # the options are words
    python3 "$(dirname "$0")/x_proxy.py" "${DISPLAY#:}" "$XS_DIR/proxy-display" $1 \
        2>"$XS_DIR/proxy.err" &
    PROXY_PID=$!
    xs_track "$PROXY_PID"
    xs_wait_until 3000 test -s "$XS_DIR/proxy-display" ||
        fault_fail "the proxy did not start (no free display number among :195 to :199)"
    PROGRAM_DISPLAY=":$(cat "$XS_DIR/proxy-display")"
}

# An X display whose socket takes connections and answers nothing: the program's DISPLAY only.
# The number is the first the listener can bind: suites side by side may look for one at once.
setup_x() {
    xs_need python3
    local n
    python3 - "$XS_DIR/silent-display" <<'PY' &
import os, signal, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for n in (191, 192, 193, 194):
    path = "/tmp/.X11-unix/X%d" % n
    try:
        s.bind(path)
        break
    except OSError:
        continue
else:
    sys.exit(1)
signal.signal(signal.SIGTERM, lambda *_: (os.unlink(path), sys.exit(0)))
s.listen(16)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(n))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    held.append(s.accept()[0])
    with open(sys.argv[1] + ".accepted", "a") as f:
        f.write("connection\n")
PY
    xs_track "$!"
    xs_wait_until 3000 test -s "$XS_DIR/silent-display" ||
        fault_fail "the silent server did not start (no free display number among :191 to :194)"
    n=$(cat "$XS_DIR/silent-display")
    PROGRAM_DISPLAY=":$n"
}

# A Wayland compositor's socket that takes connections and answers nothing, each connection
# noted in $XS_DIR/wayland-silent.accepted: the one Qt must use (forced), or the session's
# (auto: a Wayland session with an X display beside it; alone: with none).
setup_wayland() {
    xs_need python3
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
        fault_fail "Qt's Wayland plugin is missing (scripts/deps.sh group gui installs qt6-wayland)"
    python3 - "$XS_DIR/wayland-silent" <<'PY' &
import socket, sys
path = sys.argv[1]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(16)
held = []
while True:
    held.append(s.accept()[0])
    with open(path + ".accepted", "a") as f:
        f.write("connection\n")
PY
    xs_track "$!"
    xs_wait_until 3000 test -S "$XS_DIR/wayland-silent" || fault_fail "the silent compositor did not start"
    export WAYLAND_DISPLAY=$XS_DIR/wayland-silent
    case $1 in
    forced) export QT_QPA_PLATFORM=wayland ;;
    auto) export XDG_SESSION_TYPE=wayland ;;
    alone)
        export XDG_SESSION_TYPE=wayland
        PROGRAM_DISPLAY=""
        ;;
    esac
}

# The keyboard's layout with Caps Lock made Escape: before the launch, or once the window
# runs; or made so before and set back while it runs (then Caps Lock must not end it, and
# Escape must).
setup_keymap() {
    xs_need setxkbmap xmodmap
    KEYCODE=$(xmodmap -pke | awk '$4 == "Caps_Lock" { print $2; exit }')
    [ -n "$KEYCODE" ] || fault_fail "the keymap has no Caps_Lock key"
    KEYMAP_WHEN=$1
    [ "$1" = while ] || keymap_caps_escape
    return 0
}
caps_key() { xs_cmd xmodmap -pke | grep -E "^keycode +$KEYCODE = "; }
caps_types() { caps_key | grep -Eq "^keycode +$KEYCODE = $1( |$)"; }
# setxkbmap OPTION... until Caps Lock types KEYSYM: the keymap in force, not only asked for (on
# a busy machine one request was seen not to take).
keymap_until_caps() {
    local keysym=$1 try
    shift
    for try in 1 2 3; do
        xs_cmd setxkbmap "$@" || fault_fail "setxkbmap $* failed"
        xs_wait_until 3000 caps_types "$keysym" && return 0
        echo "try $try: after setxkbmap $*, $(caps_key)"
    done
    fault_fail "Caps Lock does not type $keysym after setxkbmap $*"
}
keymap_caps_escape() { keymap_until_caps Escape -option caps:escape; }
# Two more pictures: the program's loop has gone round at least once since, with what the
# server had sent it by then (a keymap change, a key).
two_pictures() { fault_expect_animates && fault_expect_animates; }
keymap_during_run() {
    case $KEYMAP_WHEN in
    while) keymap_caps_escape ;;
    back)
        keymap_until_caps Caps_Lock -option
        two_pictures
        xs_cmd "$keytool" "$KEYCODE" 300 || fault_fail "the key could not be pressed"
        two_pictures
        xs_running app || fault_fail "Caps Lock, Caps Lock again, ended the program"
        xs_cmd "$keytool" "$KEYCODE" 300  # Caps Lock off again
        KEYCODE=$(xmodmap -pke | awk '$4 == "Escape" { print $2; exit }')
        ;;
    esac
    # The program takes the change at its next poll.
    two_pictures
}

# Another user's private folder of the usual name in $TMPDIR (as root, owned by nobody; as
# anyone else one open to others, which the program takes the same way): three runs must
# leave one folder of theirs beside it, not one each.
setup_runtime() {
    export TMPDIR=$XS_DIR/tmp
    mkdir -p "$TMPDIR/polyhedra-runtime-$(id -u)"
    if [ "$(id -u)" = 0 ]; then
        chown 65534:65534 "$TMPDIR/polyhedra-runtime-0"
    else
        chmod 755 "$TMPDIR/polyhedra-runtime-$(id -u)"
    fi
    unset XDG_RUNTIME_DIR
    RUNS=3
}

# Qt's messages passed on, a few: at most three, then one line that counts the others.
expect_few_qt_messages() {
    local err=$XS_DIR/app.err lines
    lines=$(awk 'END { print NR }' "$err")
    [ "$lines" -ge 2 ] && [ "$lines" -le 4 ] ||
        fault_fail "expected 2 to 4 lines on stderr, got $lines: $(head -c 1000 "$err")"
    tail -n 1 "$err" | grep -Eqx 'polyhedra: [0-9]+ more messages? from Qt not shown' ||
        fault_fail "the last line does not count the messages left out: $(tail -n 1 "$err" | head -c 300)"
}

# --- one run -----------------------------------------------------------------------------------

xs_begin env
RUNS=1
case $setup_kind in
args)
    # shellcheck disable=SC2206
    ARGS=($setup_arg)
    unset DISPLAY WAYLAND_DISPLAY
    ;;
depth) XS_XVFB_ARGS="-screen 0 1280x1024x$setup_arg" ;;
esac
if [ "$setup_kind" != args ]; then
    xs_start_server $FAULT_DISPLAYS || fault_fail "no X display for the test"
    xs_start_wm || fault_fail "openbox did not start"
fi
PROGRAM_DISPLAY=${DISPLAY:-}
if [ "$setup_kind" = depth ]; then
    depth=$(xdpyinfo | awk '/depth of root window/ { print $5 }')
    [ "$depth" = "$setup_arg" ] || fault_fail "the test's X server has depth $depth, not $setup_arg"
fi
case $setup_kind in
platform) export QT_QPA_PLATFORM=$setup_arg ;;
bus) setup_bus "$setup_arg" ;;
x) setup_x ;;
proxy) setup_proxy "$setup_arg" ;;
qt) export "${setup_arg?}" ;;
wayland) setup_wayland "$setup_arg" ;;
memory)
    LIMIT=$setup_arg
    ;;
keymap) setup_keymap "$setup_arg" ;;
runtime) setup_runtime ;;
scale | screens)
    # QT_SCREEN_SCALE_FACTORS by position or by name: Xvfb's one screen is named "screen".
    if [ "$setup_kind" = scale ]; then
        export QT_SCALE_FACTOR=$setup_arg
    else
        export QT_SCREEN_SCALE_FACTORS=$setup_arg
    fi
    # The window must fit the screen, and take what a window of the largest scale the screen
    # holds takes, with room to spare: far below the gigabytes an unbounded factor would take.
    RSS_LIMIT_KB=1000000
    ;;
esac

for ((run = 1; run <= RUNS; run++)); do
    launch_ms=$(now_ms)
    if [ -n "$LIMIT" ]; then
        (ulimit -v "$LIMIT" && DISPLAY=$PROGRAM_DISPLAY xs_launch app "$program" "${ARGS[@]}")
        XS_LAUNCHED=$(cat "$XS_DIR/app.pid")
        xs_track "$XS_LAUNCHED"
    else
        DISPLAY=$PROGRAM_DISPLAY xs_launch app "$program" "${ARGS[@]}"
    fi
    pid=$XS_LAUNCHED
    since=$launch_ms
    case $action in
    TERM | INT | HUP)
        # On a busy machine a fixed pause could outlast the program's wait: the signal goes as
        # soon as the program is seen waiting.
        xs_wait_until 5000 waits_on_server ||
            fault_fail "the program did not connect to the server within 5 s"
        xs_running app || fault_fail "the run ended before the signal: $(cat "$XS_DIR/app.err")"
        since=$(now_ms)
        kill -"$action" "$pid"
        ;;
    close | destroy | escape | junk)
        WIN=$(xs_window "$pid") || fault_fail "no window within 10 s"
        took=$(($(now_ms) - launch_ms))
        echo "run $run: the window after $took ms"
        [ "$took" -le "$bound" ] || fault_fail "the window took $took ms to show (limit $bound ms)"
        fault_expect_animates
        if [ "$setup_kind" = scale ] || [ "$setup_kind" = screens ]; then
            rss=$(xs_rss "$pid")
            xs_on_screen "$WIN" || fault_fail "$XS_PLACE: not all on the screen"
            echo "$XS_PLACE; resident: $rss kB"
            [ "${rss:-0}" -le "$RSS_LIMIT_KB" ] || fault_fail "the program takes $rss kB (limit $RSS_LIMIT_KB kB)"
        fi
        since=$(now_ms)
        case $action in
        close) xs_cmd wmctrl -i -c "$WIN" ;;
        destroy) xs_cmd xdotool windowclose "$WIN" ;;
        junk) kill -USR1 "$PROXY_PID" ;;
        escape)
            keymap_during_run
            since=$(now_ms)
            xs_cmd "$keytool" "$KEYCODE" 300 || fault_fail "the key could not be pressed"
            ;;
        esac
        ;;
    esac
    # The time allowed after the fault: the table's bound, or the usual second once the window
    # has been shown.
    limit=$bound
    [ "$action" = none ] || [[ $action =~ ^(TERM|INT|HUP)$ ]] || limit=$END_LIMIT_MS
    status=$(xs_wait_exit app $((limit + 5000))) || fault_fail "still running $((limit + 5000)) ms after the fault"
    took=$(($(cat "$XS_DIR/app.end") - since))
    echo "run $run: $(xs_describe_status "$status") after $took ms; stderr: $(head -c 300 "$XS_DIR/app.err")"
    [ "$status" = "$want_status" ] ||
        fault_fail "$(xs_describe_status "$status"), expected $(xs_describe_status "$want_status")"
    [ "$took" -le "$limit" ] || fault_fail "the program took $took ms to end (limit $limit ms)"
    compgen -G "$XS_DIR/core*" >/dev/null && fault_fail "the program left a core dump"
    if [ "$want_line" = - ]; then
        [ ! -s "$XS_DIR/app.err" ] || fault_fail "stderr is not empty: $(head -c 500 "$XS_DIR/app.err")"
    elif [ "$want_line" = few ]; then
        expect_few_qt_messages
    else
        fault_expect_stderr_lines 1 "$want_line"
    fi
done

# What each case must also have done.
case $name in
args.help | args.h)
    grep -q '^Usage: polyhedra' "$XS_DIR/app.out" || fault_fail "$setup_arg prints no usage line"
    grep -q 'even while another window' "$XS_DIR/app.out" ||
        fault_fail "--help does not say that Escape counts while another window has the keyboard"
    for key in Escape Tab Home End; do
        grep -q "$key" "$XS_DIR/app.out" || fault_fail "--help does not name the key $key"
    done
    # An answer that cannot be written: status 2 and one line.
    status=0
    "$program" "$setup_arg" >/dev/full 2>"$XS_DIR/app.err" || status=$?
    [ "$status" = 2 ] || fault_fail "$setup_arg on a full standard output: $(xs_describe_status "$status"), expected exit status 2"
    : >"$XS_DIR/app.out"
    fault_expect_stderr_lines 1
    grep -q '^polyhedra: cannot write on standard output: ' "$XS_DIR/app.err" ||
        fault_fail "$setup_arg on a full standard output said: $(head -c 300 "$XS_DIR/app.err")"
    ;;
args.first)
    # The first of the two is answered, and only it.
    [ "$(cat "$XS_DIR/app.out")" = "$(sed -n 1p "$XS_DIR/app.out")" ] &&
        grep -Eqx 'polyhedra [0-9]+\.[0-9]+\.[0-9]+' "$XS_DIR/app.out" ||
        fault_fail "--version --help printed \"$(head -c 200 "$XS_DIR/app.out")\""
    ;;
args.version) grep -Eqx 'polyhedra [0-9]+\.[0-9]+\.[0-9]+' "$XS_DIR/app.out" ||
    fault_fail "--version printed \"$(head -c 200 "$XS_DIR/app.out")\"" ;;
args.*) [ ! -s "$XS_DIR/app.out" ] || fault_fail "a refused argument printed on stdout" ;;
runtime.foreign)
    left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | wc -l)
    [ "$left" -eq 2 ] || fault_fail "$RUNS runs left $((left - 1)) folders beside the other user's: $(ls "$TMPDIR")"
    ;;
esac
echo "PASS"
