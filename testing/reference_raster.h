#pragma once
// Plain rasterisers of a line, written for clarity rather than speed, to check Picture
// against: the whole walk step by step, each pixel from the exact line equation, and a line
// several pixels wide from the same equation. All draw into a Reference, a plain picture set
// one pixel at a time and clipped per pixel.
//
// ReferenceWalk costs one step per pixel of the whole line, visible or not: use it for lines
// of modest length. ReferenceByDefinition costs one step per major coordinate of the picture
// (at most 640), whatever the end points.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/picture.h"

struct Reference {
    static constexpr int64_t UnscaledWidth = Picture::UnscaledWidth,
                             UnscaledHeight = Picture::UnscaledHeight;
    Reference() = default;
    Reference(int64_t w, int64_t h) : width(w), height(h) {}

    int64_t width = UnscaledWidth, height = UnscaledHeight;
    std::vector<Pixel> pixels = std::vector<Pixel>(width * height, ToPixel(White));
    void Plot(int64_t x, int64_t y, Colour c) {
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[y * width + x] = ToPixel(c);
    }
};

// The classic whole walk, step by step from the first end point: the minor axis moves when
// the error says the true line has passed the midpoint between two pixels. At an exact tie
// it moves only when that goes toward the smaller coordinate.
inline void ReferenceWalk(Reference& ref, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                          Colour c) {
    const int64_t dx = x2 - x1 < 0 ? x1 - x2 : x2 - x1, dy = y2 - y1 < 0 ? y1 - y2 : y2 - y1;
    const int64_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t dmaj = xMajor ? dx : dy, dmin = xMajor ? dy : dx;
    const bool moveOnTie = (xMajor ? sy : sx) < 0;
    int64_t x = x1, y = y1, err = 2 * dmin - dmaj;  // twice the distance past the midpoint
    for (int64_t i = 0; i <= dmaj; ++i) {
        ref.Plot(x, y, c);
        if (err > 0 || (err == 0 && moveOnTie && dmin > 0)) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            err -= 2 * dmaj;
        }
        err += 2 * dmin;
        (xMajor ? x : y) += xMajor ? sx : sy;
    }
}

// The same pixels from their definition, for lines far too long to walk: at every major
// coordinate inside the picture, the minor coordinate of the true line rounded to nearest,
// ties to the smaller. A line `width` pixels wide sets, at each such coordinate, `width`
// pixels across it centred on that one; an even width takes its extra pixel on the side of
// the true line, the larger side where the line passes through the pixel's centre.
inline void ReferenceByDefinition(Reference& ref, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                  Colour c, int64_t width = 1) {
    __extension__ typedef __int128 I128;
    auto plotAcross = [&](int64_t u, int64_t v, bool xMajor, bool larger) {
        const int64_t low = v - width / 2 + (width % 2 == 0 && larger ? 1 : 0);
        for (int64_t m = low; m < low + width; ++m) xMajor ? ref.Plot(u, m, c) : ref.Plot(m, u, c);
    };
    const bool xMajor = (x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2);
    const int64_t u1 = xMajor ? x1 : y1, u2 = xMajor ? x2 : y2;
    const int64_t v1 = xMajor ? y1 : x1, v2 = xMajor ? y2 : x2;
    const int64_t size = xMajor ? ref.width : ref.height;
    for (int64_t u = 0; u < size; ++u) {
        if (u < std::min(u1, u2) || u > std::max(u1, u2)) continue;
        if (u1 == u2) {
            plotAcross(u, v1, xMajor, true);
            continue;
        }
        // v = v1 + (u - u1) (v2 - v1) / (u2 - u1) = v1 + num / den, with den > 0.
        I128 num = I128{u - u1} * (v2 - v1), den = u2 - u1;
        if (den < 0) num = -num, den = -den;
        // round(num / den), ties down: floor((2 num + den - 1) / (2 den)).
        I128 n = 2 * num + den - 1, d = 2 * den;
        I128 q = n / d;
        if (n % d != 0 && n < 0) --q;
        const int64_t v = v1 + static_cast<int64_t>(q);
        // The true line passes v1 + num / den; it is at or past v when num >= (v - v1) den.
        plotAcross(u, v, xMajor, num >= I128{v - v1} * den);
    }
}
