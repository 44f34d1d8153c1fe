#pragma once
// The one matcher of screenshots against the renderer's pictures, for every test that looks at
// a canvas on a screen (canvas_check is its command line): which of the pictures the program
// draws from known angles a screenshot holds, pixel for pixel.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/layout.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

inline constexpr size_t CanvasPixels = size_t{Picture::UnscaledWidth} * Picture::UnscaledHeight;

// A screenshot of a canvas from `pixels` pixels of 8-bit R, G, B, row by row from the top
// left; empty when `rgb` has another size.
inline std::vector<Pixel> ShotFromRgb(const std::vector<unsigned char>& rgb,
                                      size_t pixels = CanvasPixels) {
    if (rgb.size() != pixels * 3) return {};
    std::vector<Pixel> shot(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        shot[i] =
            0xFF000000u | Pixel{rgb[3 * i]} << 16 | Pixel{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return shot;
}

// What a screenshot shows: a canvas of `width` x `height` device pixels holding a picture at
// `scale` in its middle (PlacePicture), black round it. By default the 640 x 480 picture alone.
struct CanvasShape {
    PictureScale scale;
    int32_t width = Picture::UnscaledWidth, height = Picture::UnscaledHeight;

    size_t Pixels() const { return size_t(width) * size_t(height); }
};

struct CanvasMatch {
    long picture;      // 0 for the picture of the start angles themselves, then one per step
    size_t differing;  // pixels that differ from it: 0 when the screenshot holds it exactly
};

// The first of `count` successive pictures from `start` that `shot` holds exactly, else the
// nearest (the earliest of the nearest). Callers pass a shot of shape.Pixels() and count >= 1.
inline CanvasMatch MatchCanvas(const std::vector<Pixel>& shot, AngleState start, long count,
                               const CanvasShape& shape = {}) {
    const PixelBox place = PlacePicture(shape.width, shape.height, shape.scale);
    auto inside = [&](int32_t x, int32_t y) {
        return x >= place.left && x < place.right && y >= place.top && y < place.bottom;
    };
    // Round the picture, the canvas is black whichever picture it shows.
    size_t round = 0;
    for (int32_t y = 0; y < shape.height; ++y)
        for (int32_t x = 0; x < shape.width; ++x)
            round += !inside(x, y) && shot[size_t(y) * shape.width + x] != ToPixel(Black);
    Solid solid;
    solid.Angles = start;
    Picture picture(shape.scale);
    CanvasMatch nearest{0, shape.Pixels() + 1};
    const int32_t top = std::max(place.top, 0), bottom = std::min(place.bottom, shape.height);
    const int32_t left = std::max(place.left, 0), right = std::min(place.right, shape.width);
    for (long k = 0; k < count; ++k) {
        RotateStep(solid);
        DrawFrame(solid, picture);
        size_t differing = round;
        for (int32_t y = top; y < bottom && differing < nearest.differing; ++y) {
            const Pixel* row = &shot[size_t(y) * shape.width];
            for (int32_t x = left; x < right; ++x)
                differing += row[x] != picture.At(x - place.left, y - place.top);
        }
        if (differing < nearest.differing) nearest = {k, differing};
        if (differing == 0) break;
    }
    return nearest;
}
