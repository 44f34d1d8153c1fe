#pragma once
// The one matcher of screenshots against the renderer's pictures, for every test that looks at
// a canvas on a screen (canvas_check is its command line): which of the pictures the program
// draws from known angles a screenshot holds, pixel for pixel.

#include <cstddef>
#include <vector>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

inline constexpr size_t kCanvasPixels = size_t{Picture::kWidth} * Picture::kHeight;

// A screenshot of the canvas from 640 x 480 pixels of 8-bit R, G, B, row by row from the top
// left; empty when `rgb` has another size.
inline std::vector<Pixel> ShotFromRgb(const std::vector<unsigned char>& rgb) {
    if (rgb.size() != kCanvasPixels * 3) return {};
    std::vector<Pixel> shot(kCanvasPixels);
    for (size_t i = 0; i < kCanvasPixels; ++i) {
        shot[i] =
            0xFF000000u | Pixel{rgb[3 * i]} << 16 | Pixel{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return shot;
}

struct CanvasMatch {
    long picture;      // 0 for the picture of the start angles themselves, then one per step
    size_t differing;  // pixels that differ from it: 0 when the screenshot holds it exactly
};

// The first of `count` successive pictures from `start` that `shot` holds exactly, else the
// nearest (the earliest of the nearest). Callers pass a shot of kCanvasPixels and count >= 1.
inline CanvasMatch MatchCanvas(const std::vector<Pixel>& shot, AngleState start, long count) {
    Solid solid;
    solid.Angles = start;
    Picture picture;
    CanvasMatch nearest{0, kCanvasPixels + 1};
    for (long k = 0; k < count; ++k) {
        RotateStep(solid);
        DrawFrame(solid, picture);
        size_t differing = 0;
        for (size_t i = 0; i < kCanvasPixels && differing < nearest.differing; ++i)
            differing += shot[i] != picture.Data()[i];
        if (differing < nearest.differing) nearest = {k, differing};
        if (differing == 0) break;
    }
    return nearest;
}
