#!/usr/bin/env bash
# polyhedra-render.exe under wine writes the renderer's pictures as PNG through Windows' own
# encoder: render_tool_test.sh RENDER CANVAS_CHECK WINE_RUN PREFIX
set -euo pipefail
render=$1 checker=$2 wine_run=$3 prefix=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export DISPLAY=
run() { timeout 120 "$wine_run" "$prefix" "$@"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v convert >/dev/null || fail "convert (imagemagick) is not installed"

# Each file is the picture of its frame, pixel for pixel, as an 8-bit RGB PNG.
run "$render" --angles 30,40,50 --frames 3 --png 'frame-%d.png'
for k in 1 2 3; do
    file -b "frame-$k.png" | grep -q '^PNG image data, 640 x 480, 8-bit/color RGB' ||
        fail "frame-$k.png: $(file -b "frame-$k.png")"
    convert "frame-$k.png" -depth 8 "rgb:frame-$k.rgb"
    result=$(run "$checker" "frame-$k.rgb" 30,40,50 3 | tr -d '\r')
    [ "$result" = "picture $((k - 1))" ] || fail "frame-$k.png: $result"
done
echo "three frames, each the renderer's picture"

# A file that cannot be written: one line, status 2, nothing left behind.
status=0
run "$render" --png missing/picture.png 2>err.txt || status=$?
[ "$status" = 2 ] || fail "exit status $status for a missing folder, expected 2"
[ "$(tr -d '\r' <err.txt | wc -l)" = 1 ] && grep -q "^polyhedra-render: cannot write 'missing/picture.png'" err.txt ||
    fail "stderr: $(cat err.txt)"
[ -z "$(ls missing 2>/dev/null)" ] || fail "something left behind"
# An existing file is replaced whole, and no temporary file stays.
echo "old" >picture.png
run "$render" --png picture.png
file -b picture.png | grep -q '^PNG image data' || fail "picture.png not replaced"
[ "$(ls)" = "$(printf 'err.txt\nframe-1.png\nframe-1.rgb\nframe-2.png\nframe-2.rgb\nframe-3.png\nframe-3.rgb\npicture.png')" ] ||
    fail "files left: $(ls)"
echo "PASS"
