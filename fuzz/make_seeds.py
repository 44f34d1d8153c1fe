#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz/corpus/ in the input format of each target.

The rest of each corpus is what the fuzzers found, merged down with -set_cover_merge=1 (see the
README's Reliability section). Run from anywhere: python3 fuzz/make_seeds.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
MIN, MAX = -(2**31), 2**31 - 1


# fuzz_surface: a value is a selector byte and its payload (fuzz_surface.cpp, ReadValue).
def near(v):  # -192..831
    return bytes([0]) + struct.pack(">H", v + 192)


EXTREMES = {MIN: 0, MAX: 1, MIN + 1: 2, MAX - 1: 3, MIN // 2: 4, MAX // 2: 5}


def value(v):
    if -192 <= v <= 831:
        return near(v)
    if v in EXTREMES:
        return bytes([4, EXTREMES[v]])
    if MAX - 255 <= v:
        return bytes([5, 0, MAX - v])
    if v <= MIN + 255:
        return bytes([5, 1, v - MIN])
    return bytes([7]) + struct.pack(">i", v)


COLOURS = {0x000000: 0, 0xFFFFFF: 1, 0x0000FF: 2, 0x00FF00: 3, 0xFF0000: 4}


def colour(c):
    return bytes([COLOURS[c]]) if c in COLOURS else bytes([0x80]) + struct.pack(">I", c)


def fill(x, y, w, h, c, present=False):
    return bytes([2 if present else 0]) + value(x) + value(y) + value(w) + value(h) + colour(c)


def line(x1, y1, x2, y2, c, present=False):
    return bytes([3 if present else 1]) + value(x1) + value(y1) + value(x2) + value(y2) + colour(c)


def point(x, y, c=0x0000FF):
    return line(x, y, x, y, c)


# One-pixel lines and one-pixel boxes on each edge and corner of the picture and one pixel
# outside it, where an off-by-one write wraps to the next row or leaves the picture.
EDGE_XS = (-1, 0, 1, 319, 638, 639, 640)
EDGE_YS = (-1, 0, 1, 239, 478, 479, 480)
EDGE_POINTS = [(x, y) for x in EDGE_XS for y in EDGE_YS
               if x in (-1, 0, 639, 640) or y in (-1, 0, 479, 480)]


# A picture of the model, drawn as the frame renderer does: a whole black fill, then lines.
def frame(lines):
    return fill(0, 0, 640, 480, 0) + b"".join(
        line(*l, 0xFFFFFF if i % 2 else 0x0000FF) for i, l in enumerate(lines))


SURFACE = {
    "clear-and-diagonals": fill(0, 0, 640, 480, 0) + line(0, 0, 639, 479, 0xFFFFFF)
    + line(639, 0, 0, 479, 0x0000FF),
    "extreme-lines": line(MIN, MIN, MAX, MAX, 0xFFFFFF) + line(MAX, MAX, MIN, MIN, 0x0000FF)
    + line(MIN, MAX, MAX, MIN, 0x00FF00) + line(MIN, 240, MAX, 240, 0xFF0000)
    + line(320, MIN, 320, MAX, 0),
    "extreme-boxes": fill(MIN, MIN, MAX, MAX, 0x00FF00) + fill(MAX, MAX, MAX, MAX, 0)
    + fill(-5, 100, MAX, 1, 0x0000FF) + fill(100, MIN, 1, MAX, 0xFF0000)
    + fill(MIN, 0, MIN, 5, 0xFFFFFF) + fill(639, 479, 1, 1, 0xAB123456),
    "near-extreme-ends": line(MAX - 3, MAX - 200, MIN + 7, MIN + 1, 0xFFFFFF)
    + line(MIN + 1, -1, 700, 481, 0x0000FF) + line(-1000000000, 5, 1000000000, 470, 0)
    + line(-2147483000, -7, 2147483000, 1000, 0x00FF00),
    "ties-both-ways": line(0, 0, 9, 3, 0x0000FF) + line(9, 3, 0, 0, 0x00FF00)
    + line(0, 3, 9, 0, 0xFFFFFF) + line(20, 20, 30, 25, 0) + line(30, 25, 20, 20, 0x0000FF)
    + line(100, 5, 101, 400, 0xFF0000) + line(400, 10, 10, 400, 0x00FF00),
    "points-and-edges": line(0, 0, 0, 0, 0) + line(639, 479, 639, 479, 0)
    + line(640, 0, 640, 479, 0) + line(-1, -1, 640, 480, 0x0000FF) + fill(5, 5, 0, 10, 0)
    + fill(5, 5, -3, 10, 0) + fill(640, 0, 10, 10, 0) + fill(0, 480, 10, 10, 0),
    "edge-points": b"".join(point(x, y) for x, y in EDGE_POINTS[:32]),
    "edge-points-2": b"".join(point(x, y) for x, y in EDGE_POINTS[32:]),
    "edge-boxes": b"".join(fill(x, y, 1, 1, 0x00FF00) for x, y in EDGE_POINTS[::2])
    + fill(639, 0, 2, 480, 0) + fill(0, 479, 640, 2, 0xFFFFFF),
    "corners": point(639, 479) + point(640, 479) + point(639, 480) + point(640, 480)
    + point(-1, -1) + point(-1, 0) + point(0, -1) + point(0, 0) + point(639, 0) + point(640, 0)
    + point(-1, 479) + point(0, 480),
    "edge-lines": line(639, 0, 639, 479, 0x00FF00) + line(640, 0, 640, 479, 0x0000FF)
    + line(0, 479, 639, 479, 0xFFFFFF) + line(0, 480, 639, 480, 0x0000FF)
    + line(-1, 0, -1, 479, 0xFF0000) + line(0, -1, 639, -1, 0x00FF00)
    + line(600, 479, 700, 481, 0xFFFFFF) + line(630, 100, 650, 101, 0xFF0000),
    # Pictures presented as they change: the whole fill sets back only what was drawn.
    "frames-presented": frame([(100, 100, 500, 400), (500, 100, 100, 400), (320, 10, 320, 470)])
    + line(0, 0, 0, 0, 0, present=True)
    + frame([(110, 90, 510, 390), (0, 0, 639, 479), (639, 0, 0, 479)])
    + fill(10, 10, 5, 5, 0x00FF00, present=True)
    + fill(0, 0, 640, 480, 0, present=True) + fill(-5, -5, 700, 500, 0xFFFFFF, present=True)
    + frame([(1, 1, 638, 478)]) + fill(0, 0, 640, 480, 0, present=True),
    "many-lines-then-fill": b"".join(line(i * 4, 0, 639 - i * 4, 479, 0xFFFFFF) for i in range(60))
    + fill(0, 0, 640, 480, 0, present=True),
}


# fuzz_frame: runs of ax, ay, az (two bytes each, modulo 361) and a step count (1 + byte % 16).
def run(ax, ay, az, steps):
    return struct.pack(">HHHB", ax, ay, az, steps - 1)


FRAME = {
    "start": run(0, 0, 0, 1),
    "wrap-around": run(358, 359, 357, 2) + run(359, 359, 359, 1),
    "end-stops": run(360, 360, 360, 3) + run(0, 360, 0, 1),
    "quarter-turns": run(90, 0, 0, 1) + run(0, 90, 0, 1) + run(0, 0, 90, 1),
    "slider-moves": run(30, 40, 50, 16) + run(180, 0, 270, 16) + run(1, 2, 3, 16)
    + run(120, 240, 360, 16),
}


def write(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / f"seed-{name}").write_bytes(data)


write("fuzz_surface", SURFACE)
write("fuzz_frame", FRAME)
