#!/usr/bin/env bash
# polyhedra-render.exe under wine writes the renderer's pictures as PNG through Windows' own
# encoder, and meets bad input and unwritable files as on Linux:
#   render_tool_test.sh RENDER CANVAS_CHECK WINE_RUN PREFIX HOLD_FILE PIPE_READER
set -euo pipefail
render=$1 checker=$2 wine_run=$3 prefix=$4 hold_file=$5 pipe_reader=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export DISPLAY=
run() { timeout 120 "$wine_run" "$prefix" "$@"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in convert file; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# PICTURE ANGLES K: PICTURE is an 8-bit RGB PNG of the picture the renderer draws K-th from
# ANGLES (each after its own step, as polyhedra-render numbers its frames from 1), pixel for
# pixel; canvas_check numbers the same pictures from 0.
expect_picture() {
    file -b "$1" | grep -q '^PNG image data, 640 x 480, 8-bit/color RGB' || fail "$1: $(file -b "$1")"
    convert "$1" -depth 8 "rgb:$1.rgb"
    local result
    result=$(run "$checker" "$1.rgb" "$2" "$3" | tr -d '\r') || true
    [ "$result" = "picture $(($3 - 1))" ] || fail "$1: $result, expected picture $(($3 - 1)) of $2"
    rm "$1.rgb"
}

# Each file is the picture of its frame.
for angles in 0,0,0 30,40,50 359,180,360; do
    run "$render" --angles "$angles" --frames 3 --png "frame-$angles-%02d.png"
    for k in 1 2 3; do
        expect_picture "frame-$angles-0$k.png" "$angles" "$k"
    done
done
echo "three angle states, three frames each: the renderer's pictures"

# Standard output takes the bytes as they are (no CR added before an LF); a device is written
# in place.
run "$render" --angles=10,20,30 --png - >stdout.png
expect_picture stdout.png 10,20,30 1
run "$render" --png NUL
echo "standard output and NUL"

# A named pipe is written in place: its reader takes the picture's bytes, as they are.
run "$pipe_reader" polyhedra-render-test piped.png >pipe.txt 2>&1 &
reader=$!
for _ in $(seq 300); do
    grep -q listening pipe.txt 2>/dev/null && break
    sleep 0.1
done
grep -q listening pipe.txt || fail "pipe_reader did not listen: $(cat pipe.txt)"
status=0
run "$render" --angles 10,20,30 --png '\\.\pipe\polyhedra-render-test' 2>err.txt || status=$?
if [ "$status" != 0 ]; then
    kill "$reader" 2>/dev/null || true
    fail "a named pipe: status $status, $(cat err.txt)"
fi
wait "$reader" || fail "pipe_reader failed: $(cat pipe.txt)"
expect_picture piped.png 10,20,30 1
rm pipe.txt err.txt piped.png
echo "a named pipe"

# STATUS LINE COMMAND...: COMMAND exits with STATUS and prints LINE, alone, on stderr.
expect_error() {
    local status=0 want_status=$1 want=$2
    shift 2
    run "$render" "$@" >out.txt 2>err.txt || status=$?
    [ "$status" = "$want_status" ] || fail "$*: exit status $status, expected $want_status"
    [ "$(tr -d '\r' <err.txt)" = "$want" ] || fail "$*: stderr $(cat err.txt)"
    [ ! -s out.txt ] || fail "$*: wrote to standard output"
}
expect_error 2 "polyhedra-render: --frames '0' must be at least 1 (try --help)" --frames 0
expect_error 2 "polyhedra-render: angle '361' is more than 360 (try --help)" --angles 0,361,0
expect_error 2 "polyhedra-render: unknown option '--colour' (try --help)" --colour
expect_error 2 "polyhedra-render: --png - and --trace cannot share standard output (try --help)" \
    --png - --trace
expect_error 2 "polyhedra-render: --gif is not available on Windows; write the pictures with --png" \
    --gif anim.gif
[ ! -e anim.gif ] || fail "--gif left a file"
expect_error 2 "polyhedra-render: cannot write 'missing/picture.png': No such file or directory" \
    --png missing/picture.png
expect_error 2 "polyhedra-render: cannot write 'a<b.png': not a valid file name" --png 'a<b.png'
expect_error 2 "polyhedra-render: nothing to write: give --png FILE, --trace or --state (try --help)"
expect_error 2 "polyhedra-render: nothing to write: give --png FILE, --trace or --state (try --help)" \
    --angles 1,2,3
expect_error 2 "polyhedra-render: unknown option '--a'\$'\\n\\033'']0;x' (try --help)" \
    "$(printf -- '--a\n\033]0;x')"
mkdir folder
expect_error 2 "polyhedra-render: cannot write 'folder': Is a directory" --png folder
for stdout in /dev/full closed; do
    status=0
    if [ $stdout = closed ]; then
        run "$render" --png - 2>err.txt >&- || status=$?
    else
        run "$render" --png - 2>err.txt >$stdout || status=$?
    fi
    [ "$status" = 2 ] && [ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] &&
        grep -q '^polyhedra-render: cannot write to standard output: ' err.txt ||
        fail "standard output $stdout: status $status, stderr $(cat err.txt)"
done
echo "bad input and unwritable files: one line, status 2"

# A file another program holds open without sharing deletion is refused before anything is
# made, and left as it is.
mkdir in-use
echo old >in-use/held.png
run "$hold_file" in-use/held.png in-use/release >in-use/hold.txt 2>&1 &
holder=$!
for _ in $(seq 300); do
    grep -q held in-use/hold.txt 2>/dev/null && break
    sleep 0.1
done
grep -q held in-use/hold.txt || fail "hold_file did not hold the file: $(cat in-use/hold.txt)"
status=0
run "$render" --png in-use/held.png >out.txt 2>err.txt || status=$?
touch in-use/release
wait "$holder" || fail "hold_file failed: $(cat in-use/hold.txt)"
[ "$status" = 2 ] && [ "$(tr -d '\r' <err.txt)" = \
    "polyhedra-render: cannot write 'in-use/held.png': in use by another program" ] ||
    fail "a file in use: status $status, stderr $(cat err.txt)"
[ "$(cat in-use/held.png)" = old ] || fail "the file in use was changed"
[ "$(ls in-use | sort | tr '\n' ' ')" = "held.png hold.txt release " ] ||
    fail "a file in use: left $(ls in-use)"
rm -r in-use
echo "a file in use, an invalid name, nothing to write: refused in one line"

# An existing file is replaced whole, and no temporary file stays.
echo "old" >picture.png
run "$render" --angles 1,2,3 --png picture.png
expect_picture picture.png 1,2,3 1
rm -f out.txt err.txt stdout.png
leftover=$(find . -mindepth 1 -maxdepth 1 ! -name 'frame-*' ! -name picture.png ! -name folder)
[ -z "$leftover" ] || fail "files left: $leftover"

# Names outside any ANSI code page, given on the command line, reach the file system as they
# are: new, replaced, and made from a field; a message names them as given.
mkdir names && cd names
echo old >Ελληνικά.png
run "$render" --angles 30,40,50 --png Ελληνικά.png
run "$render" --angles 30,40,50 --png 多面体.png
run "$render" --angles 30,40,50 --frames 2 --png 'Ελληνικά-多面体-%d.png'
[ "$(ls | wc -l)" = 4 ] && [ -f Ελληνικά-多面体-1.png ] || fail "the Greek and CJK names: $(ls)"
# The checker takes ASCII names.
cp Ελληνικά.png ../greek.png
cp 多面体.png ../cjk.png
cp Ελληνικά-多面体-2.png ../both.png
cd ..
expect_picture greek.png 30,40,50 1
expect_picture cjk.png 30,40,50 1
expect_picture both.png 30,40,50 2
rm -r names greek.png cjk.png both.png
expect_error 2 "polyhedra-render: cannot write 'νέος/多面体.png': No such file or directory" \
    --png νέος/多面体.png
echo "Greek and CJK names"

# A read-only file is refused and left as it is; a name of 255 characters, the longest a folder
# holds, is written new and replaced.
echo old >read-only.png
chmod 444 read-only.png
expect_error 2 "polyhedra-render: cannot write 'read-only.png': Permission denied" \
    --png read-only.png
[ "$(cat read-only.png)" = old ] || fail "the read-only file was changed"
long=$(printf 'n%.0s' $(seq 251)).png
run "$render" --png "$long"
run "$render" --angles 1,2,3 --png "$long"
cp "$long" long.png
expect_picture long.png 1,2,3 1
rm "$long" long.png read-only.png
echo "a read-only file refused, a name of 255 characters"

# --help: the options, on standard output, status 0; what Windows does with names, and no
# --gif, which Windows does not have.
run "$render" --help >help.txt
grep -q -- '--png FILE' help.txt && grep -q '^Exit status' help.txt || fail "--help: $(cat help.txt)"
grep -q 'as Windows' help.txt && ! grep -q -e '--gif FILE' -e 'with --gif' -e /dev/stdout help.txt ||
    fail "--help does not say what Windows does: $(cat help.txt)"
echo "PASS"
