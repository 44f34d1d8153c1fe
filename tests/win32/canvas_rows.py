#!/usr/bin/env python3
"""canvas_rows.py SHOT WIDTH: how many rows, from the top of a screenshot of the client area
(WIDTH pixels a row of 8-bit R, G, B), hold nothing but the picture's three colours (black,
white, red): the canvas's height, the sliders below it being the toolkit's grey. Prints it, and
the colours of the first row past it."""
import sys

PICTURE = {b"\x00\x00\x00", b"\xff\xff\xff", b"\xff\x00\x00"}


def main():
    if len(sys.argv) != 3:
        print("usage: canvas_rows.py SHOT WIDTH", file=sys.stderr)
        return 2
    data = open(sys.argv[1], "rb").read()
    width = int(sys.argv[2])
    row_bytes = width * 3
    if width < 1 or len(data) % row_bytes != 0:
        print("canvas_rows.py: the screenshot is not rows of WIDTH RGB pixels", file=sys.stderr)
        return 2
    rows = len(data) // row_bytes
    for y in range(rows):
        row = data[y * row_bytes:(y + 1) * row_bytes]
        colours = {row[i:i + 3] for i in range(0, row_bytes, 3)}
        if not colours <= PICTURE:
            print(y, " ".join(sorted(c.hex() for c in colours))[:200])
            return 0
    print(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
