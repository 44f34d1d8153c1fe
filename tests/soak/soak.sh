#!/usr/bin/env bash
# Soak: the program in a virtual X session with openbox, driven for a while by random input as a
# person would give it, checking all along that it neither crashes, hangs, leaks nor lets its
# event backlog grow. See README.md beside this script.
#
# Usage: tests/soak/soak.sh [-d DURATION] [-s SEED] [PROGRAM]
#   DURATION  e.g. 120, 90s, 2m, 30m, 1h (default 30m)
#   SEED      seeds the random input (default: from the clock; printed either way)
#   PROGRAM   the program to run (default: build/default/app/polyhedra)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../testing/x_session.sh"

RESPONSE_LIMIT_MS=5000  # a title that takes longer than this to follow a key is a hang
CLOSE_LIMIT_MS=3000     # a close request must end the program within this
RSS_LIMIT_KB=1024       # growth allowed between the end of the warm-up and the end
BURST_MOTIONS=500
BURST_KEYS=200
CHECK_EVERY_S=10     # title following, picture changing, alive, memory
BURST_EVERY_S=60     # event backlog
RESTART_EVERY_S=30   # a second instance: started, used, closed

usage() {
    echo "usage: $0 [-d DURATION] [-s SEED] [PROGRAM]" >&2
    exit 2
}

# Seconds in a duration such as 120, 90s, 2m or 1h.
parse_duration() {
    case "$1" in
    *[!0-9smh]* | "" | [smh]*) return 1 ;;
    *h) echo $((${1%h} * 3600)) ;;
    *m) echo $((${1%m} * 60)) ;;
    *s) echo $((${1%s})) ;;
    *) echo $(($1)) ;;
    esac
}

duration_s=1800
seed=$(($(date +%s) % 32768))
while getopts d:s: opt; do
    case $opt in
    d) duration_s=$(parse_duration "$OPTARG") || usage ;;
    s) seed=$OPTARG ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
program=${1:-$here/../../build/default/app/polyhedra}
[ -x "$program" ] || { echo "soak: no program at $program" >&2; exit 2; }
RANDOM=$seed

# --- figures ------------------------------------------------------------------------------

declare -A sent=()  # actions sent, by kind
restarts=0
crashes=0
failures=0
checks=0
bursts=0
max_latency=0
max_burst_latency=0
rss_start=""
rss_end=""
rss_max=0

log() { echo "soak: $*"; }

fail() {
    failures=$((failures + 1))
    log "FAIL: $*"
}

rnd() { R=$((RANDOM % $1)); }  # R in 0..$1-1, without a subshell so the seed's sequence holds

start_ms=$(now_ms)
elapsed_s() { echo $((($(now_ms) - start_ms) / 1000)); }

# --- random input, each as a person would give it to window $1 ---------------------------

slider_y() {  # R: a y inside slider $1's row
    rnd 16
    R=$((480 + 20 * ($1 - 1) + 2 + R))
}

# R: the x of slider $2's thumb in window $1, from the angle the title shows (the title may lag).
thumb_x() {
    local names=(ax ay az) value
    value=$(xs_title "$1" | tr ',' '\n' | sed -n "s/^${names[$2 - 1]}://p")
    R=$((8 + ${value:-0} * 624 / 360))
}

# A press on the thumb (or, one time in two, anywhere on the row, which pages the slider), moves
# that sometimes overshoot the ends or wander off the row, and the release.
act_drag() {
    local win=$1 k x y i steps args=()
    rnd 3
    k=$((R + 1))
    slider_y $k
    y=$R
    rnd 2
    if [ $R -eq 0 ]; then thumb_x "$win" $k; else rnd 640; fi
    args=(mousemove --window "$win" "$R" "$y" mousedown 1)
    rnd 7
    steps=$((R + 2))
    for ((i = 0; i < steps; i++)); do
        rnd 700
        x=$((R - 30))
        rnd 30
        args+=(mousemove --window "$win" -- "$x" $((y + R - 15)) sleep 0.0$((RANDOM % 9 + 1)))
    done
    xs_cmd xdotool "${args[@]}"
    xs_cmd xdotool mouseup 1  # on its own, so that the button never stays down
}

slider_keys=(Left Right Up Down Page_Up Page_Down Home End)

act_slider_keys() {
    local win=$1 k i n key
    rnd 3
    k=$((R + 1))
    slider_y $k
    local y=$R
    rnd 640
    xs_cmd xdotool mousemove --window "$win" "$R" "$y" click 1
    rnd 6
    n=$((R + 1))
    for ((i = 0; i < n; i++)); do
        rnd ${#slider_keys[@]}
        key=${slider_keys[R]}
        rnd 5
        if [ $R -eq 0 ]; then  # held for a while
            xs_cmd xdotool keydown "$key" sleep 0.$((RANDOM % 5 + 1)) keyup "$key"
        else
            xs_cmd xdotool key "$key"
        fi
    done
}

act_canvas_click() {
    local win=$1 buttons=(1 1 1 2 3) b
    rnd 5
    b=${buttons[R]}
    rnd 640
    local x=$R
    rnd 480
    xs_cmd xdotool mousemove --window "$win" "$x" "$R" click --repeat $((RANDOM % 2 + 1)) "$b"
}

act_canvas_motion() {
    local win=$1 i n args=()
    rnd 13
    n=$((R + 3))
    for ((i = 0; i < n; i++)); do
        args+=(mousemove --window "$win" $((RANDOM % 640)) $((RANDOM % 480)) sleep 0.02)
    done
    rnd 3
    [ $R -eq 0 ] && args+=(mousemove --window "$win" 700 $((RANDOM % 480)))  # out and back
    xs_cmd xdotool "${args[@]}" mousemove --window "$win" $((RANDOM % 640)) $((RANDOM % 480))
}

act_wheel() {
    local win=$1 y
    rnd 540
    y=$R
    rnd 640
    xs_cmd xdotool mousemove --window "$win" "$R" "$y" click --repeat $((RANDOM % 5 + 1)) \
        $((RANDOM % 2 + 4))
}

act_tab() {
    local keys=(Tab Tab shift+Tab)
    rnd 3
    xs_cmd xdotool key --delay 30 --repeat $((R + 1)) "${keys[RANDOM % 3]}"
}

other_keys=(space Return a z 1 BackSpace Delete Insert F1 ctrl+Right shift+Left plus minus)

act_other_keys() {
    rnd ${#other_keys[@]}
    xs_cmd xdotool key "${other_keys[R]}"
}

# Keys and the mouse go to the other client while it has the focus; then back.
act_focus_away() {
    local win=$1
    xs_activate "$other_win"
    xs_cmd xdotool key Right key Home mousemove --window "$other_win" 40 40 click 1
    sleep 0.$((RANDOM % 5 + 1))
    xs_activate "$win"
}

actions=(drag drag drag drag slider_keys slider_keys slider_keys slider_keys slider_keys
    canvas_click canvas_click canvas_motion canvas_motion canvas_motion wheel wheel
    tab tab other_keys focus_away)

send() {  # one action of kind $1 to window $2
    "act_$1" "$2" >>"$XS_DIR/input.log" 2>&1 || log "warning: input for $1 was not all sent"
    sent[$1]=$((${sent[$1]:-0} + 1))
}

random_action() {
    rnd ${#actions[@]}
    send "${actions[R]}" "$1"
    rnd 150
    sleep "0.$(printf %03d $R)"
}

# --- checks -----------------------------------------------------------------------------

note_latency() {  # $1 ms, $2 "burst" for a wait right after a burst
    [ "$1" -gt "$max_latency" ] && max_latency=$1
    if [ "${2:-}" = burst ] && [ "$1" -gt "$max_burst_latency" ]; then max_burst_latency=$1; fi
}

# expect_field WIN FIELD VALUE KEY K: the title shows FIELD:VALUE within the response limit of
# KEY on slider K; the wait goes to $t.
expect_field() {
    if ! t=$(xs_wait_field "$1" "$2" "$3" $RESPONSE_LIMIT_MS); then
        fail "the title did not show $2:$3 within $RESPONSE_LIMIT_MS ms of $4" \
            "on slider $5 (title \"$(xs_title "$1")\")"
        return 1
    fi
}

# The title follows a random slider of window $1 to its ends: Home, End, Home; fails when a
# wait exceeds the response limit.
check_follow() {
    local win=$1 kind=${2:-} k field t names=(ax ay az)
    rnd 3
    k=$((R + 1))
    field=${names[k - 1]}
    slider_y $k
    local y=$R
    rnd 640
    xs_activate "$win"
    xs_cmd xdotool mousemove --window "$win" "$R" "$y" click 1 key Home
    expect_field "$win" "$field" 0 Home $k || return 1
    xs_cmd xdotool key End
    expect_field "$win" "$field" 360 End $k || return 1
    note_latency "$t" "$kind"
    xs_cmd xdotool key Home
    expect_field "$win" "$field" 0 Home $k || return 1
    note_latency "$t" "$kind"
}

# Two pictures of the canvas of window $1, 200 ms apart, differ (three tries).
check_picture() {
    local win=$1 a b i
    for ((i = 0; i < 3; i++)); do
        a=$(xs_canvas_hash "$win")
        sleep 0.2
        b=$(xs_canvas_hash "$win")
        [ -n "$a" ] && [ "$a" != "$b" ] && return 0
    done
    fail "the canvas did not change in 200 ms, three times over"
    return 1
}

check_alive() {  # run $1
    xs_running "$1" && return 0
    local s
    s=$(cat "$XS_DIR/$1.status")
    crashes=$((crashes + 1))
    fail "the program ($1) ended by itself: $(xs_describe_status "$s"); stderr:" \
        "$(head -c 500 "$XS_DIR/$1.err")"
    return 1
}

sample_rss() {
    local kb
    kb=$(xs_rss "$main_pid")
    [ -n "$kb" ] || return 0
    echo "$(elapsed_s) $kb" >>"$XS_DIR/rss.log"
    [ "$kb" -gt "$rss_max" ] && rss_max=$kb
    RSS=$kb
}

health_check() {
    checks=$((checks + 1))
    check_alive main || return 1
    check_follow "$main_win" || return 1
    check_picture "$main_win" || return 1
    sample_rss
}

# A burst of pointer motion over the canvas, then one of held-down keys on a slider: each time
# the title must still answer a key within the response limit.
burst_check() {
    local i args=()
    bursts=$((bursts + 1))
    xs_activate "$main_win"
    for ((i = 0; i < BURST_MOTIONS; i++)); do
        args+=(mousemove --window "$main_win" $((RANDOM % 640)) $((RANDOM % 480)))
    done
    xs_cmd xdotool "${args[@]}"
    sent[burst_motion]=$((${sent[burst_motion]:-0} + BURST_MOTIONS))
    check_follow "$main_win" burst || return 1
    slider_y 2
    xs_cmd xdotool mousemove --window "$main_win" 320 "$R" click 1 \
        key --delay 1 --repeat $BURST_KEYS Right
    sent[burst_key]=$((${sent[burst_key]:-0} + BURST_KEYS))
    check_follow "$main_win" burst || return 1
    check_alive main
}

# Asks window $1 to close in one of the ways a person would: the window manager's close
# action, its close shortcut, or the close box of the frame.
close_request() {
    local win=$1 ways=(wm shortcut box) x y top
    rnd 3
    case ${ways[R]} in
    wm) xs_cmd wmctrl -i -c "$win" ;;
    shortcut) xs_activate "$win" && xs_cmd xdotool key alt+F4 ;;
    box)
        x=$(xs_cmd xwininfo -id "$win" | awk '/Absolute upper-left X/ { print $4 }')
        y=$(xs_cmd xwininfo -id "$win" | awk '/Absolute upper-left Y/ { print $4 }')
        top=$(xs_cmd xprop -id "$win" _NET_FRAME_EXTENTS | awk -F', ' '{ print $3 }')
        xs_cmd xdotool mousemove $((x + 640 - 10)) $((y - ${top:-20} / 2)) click 1
        ;;
    esac
    sent[close_${ways[R]}]=$((${sent[close_${ways[R]}]:-0} + 1))
}

# Run $1 ends after a close request: in time, with exit status 0 and nothing on stderr.
check_closed() {
    local name=$1 s
    if ! s=$(xs_wait_exit "$name" $CLOSE_LIMIT_MS); then
        fail "the program ($name) still runs $CLOSE_LIMIT_MS ms after a close request"
        return 1
    fi
    if [ "$s" -ne 0 ]; then
        crashes=$((crashes + 1))
        fail "the program ($name) ended with $(xs_describe_status "$s") after a close request"
        return 1
    fi
    if [ -s "$XS_DIR/$name.err" ]; then
        fail "the program ($name) wrote to stderr: $(head -c 500 "$XS_DIR/$name.err")"
        return 1
    fi
}

# A second instance is started, used for a while, checked, and closed.
restart_cycle() {
    local name=second$restarts win i n
    xs_launch "$name" "$program"
    if ! win=$(xs_window "$XS_LAUNCHED"); then
        fail "the restarted program shows no window within 10 s"
        return 1
    fi
    restarts=$((restarts + 1))
    xs_activate "$win"
    rnd 6
    n=$((R + 3))
    for ((i = 0; i < n; i++)); do
        check_alive "$name" || return 1
        random_action "$win"
    done
    check_follow "$win" || return 1
    check_picture "$win" || return 1
    close_request "$win"
    check_closed "$name" || return 1
    xs_activate "$main_win"
}

# --- the run ------------------------------------------------------------------------------

summary() {
    local total=0 k detail=()
    for k in "${!sent[@]}"; do
        case $k in burst_*) continue ;; esac
        total=$((total + sent[$k]))
        detail+=("$k=${sent[$k]}")
    done
    log "---- summary (seed $seed, display $DISPLAY)"
    log "duration: $(elapsed_s) s of $duration_s s"
    log "actions sent: $total ($(printf '%s\n' "${detail[@]}" | sort | paste -sd' ')), and in" \
        "$bursts bursts ${sent[burst_motion]:-0} pointer motions and ${sent[burst_key]:-0} keys"
    log "restarts: $restarts, crashes: $crashes, checks: $checks, bursts: $bursts"
    if [ -n "$rss_start" ] && [ -n "$rss_end" ]; then
        log "RSS of the long-lived instance: start $rss_start kB (after ${warmup_s} s warm-up)," \
            "end $rss_end kB, growth $((rss_end - rss_start)) kB (limit $RSS_LIMIT_KB kB)," \
            "max $rss_max kB"
    fi
    log "max response latency: $max_latency ms (after a burst: $max_burst_latency ms;" \
        "limit $RESPONSE_LIMIT_MS ms)"
    if [ "$failures" -eq 0 ]; then log "PASS"; else log "FAILED ($failures failures)"; fi
}

main() {
    local t next_check next_burst next_restart next_report
    warmup_s=$((duration_s / 6))
    [ $warmup_s -lt 20 ] && warmup_s=20
    [ $warmup_s -gt 180 ] && warmup_s=180

    xs_begin soak
    xs_need xclock
    xs_start_server 100 101 102 103 || return 1
    xs_start_wm || return 1
    xclock -geometry 160x160+10+10 -name soak-other >"$XS_DIR/xclock.out" 2>&1 &
    XS_PIDS+=($!)
    other_win=$(xs_class_window soak-other) || {
        log "xclock shows no window within 10 s ($(xs_alive $! && echo running || echo ended)):" \
            "$(head -c 500 "$XS_DIR/xclock.out")"
        return 1
    }
    xs_launch main "$program"
    main_pid=$XS_LAUNCHED
    main_win=$(xs_window "$main_pid") || { fail "the program shows no window within 10 s"; return 1; }
    log "seed $seed, display $DISPLAY, $duration_s s, warm-up $warmup_s s, program $program"
    start_ms=$(now_ms)
    xs_activate "$main_win"

    # Warm-up: every kind of input once, a restart and a burst, then random input.
    for t in "${actions[@]}"; do send "$t" "$main_win"; done
    health_check || return 1
    restart_cycle || return 1
    burst_check || return 1
    while [ "$(elapsed_s)" -lt "$warmup_s" ]; do
        random_action "$main_win"
        check_alive main || return 1
    done
    health_check || return 1
    rss_start=$RSS

    next_check=$((warmup_s + CHECK_EVERY_S))
    next_burst=$((warmup_s + BURST_EVERY_S))
    next_restart=$((warmup_s + RESTART_EVERY_S))
    next_report=60
    while t=$(elapsed_s) && [ "$t" -lt "$duration_s" ]; do
        random_action "$main_win"
        check_alive main || return 1
        if [ "$t" -ge "$next_check" ]; then
            health_check || return 1
            next_check=$((t + CHECK_EVERY_S))
        fi
        if [ "$t" -ge "$next_burst" ]; then
            burst_check || return 1
            next_burst=$((t + BURST_EVERY_S))
        fi
        if [ "$t" -ge "$next_restart" ]; then
            restart_cycle || return 1
            next_restart=$((t + RESTART_EVERY_S))
        fi
        if [ "$t" -ge "$next_report" ]; then
            log "$((t / 60)) min: restarts $restarts, RSS ${RSS:-?} kB, max latency $max_latency ms"
            next_report=$((t / 60 * 60 + 60))
        fi
    done
    burst_check || return 1
    health_check || return 1
    rss_end=$RSS
    if [ $((rss_end - rss_start)) -gt $RSS_LIMIT_KB ]; then
        fail "RSS grew by $((rss_end - rss_start)) kB (limit $RSS_LIMIT_KB kB); samples in rss.log:"
        cat "$XS_DIR/rss.log"
    fi
    close_request "$main_win"
    check_closed main
    [ -s "$XS_DIR/main.out" ] && fail "the program wrote to stdout: $(head -c 200 "$XS_DIR/main.out")"
    return 0
}

main || [ "$failures" -gt 0 ] || fail "the run could not be set up"
summary
[ "$failures" -eq 0 ]
