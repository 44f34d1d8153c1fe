#pragma once
// The window's layout, in pixels of its client area: the canvas at the top, and the three
// sliders in a column below it, each across the whole width. The usual layout gives the canvas
// the picture's 640 x 480; a window that does not fit on its screen takes a fraction of it, and
// a window given another size lays its area out again, the canvas above the sliders.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/toolkit.h"
#include "render/draw_surface.h"
#include "render/picture.h"

inline constexpr int32_t SliderCount = 3;
inline constexpr int32_t UsualSliderHeight = 20;
inline constexpr int32_t SliderMinimum = 0, SliderMaximum = 360;

inline constexpr int32_t WindowWidth = PictureWidth;
inline constexpr int32_t WindowHeight = PictureHeight + SliderCount * UsualSliderHeight;

inline constexpr Rect CanvasRect{0, 0, PictureWidth, PictureHeight};

// Slider `number`, 1 to SliderCount, top to bottom.
constexpr Rect SliderRect(int32_t number) {
    return {0, PictureHeight + UsualSliderHeight * (number - 1), WindowWidth, UsualSliderHeight};
}

// --- On a screen of any size, in a window of any size ----------------------------------------

// The smallest fraction of the usual layout a window takes, however small its screen.
inline constexpr double SmallestFraction = 0.1;

// The fraction of a client area of `width` x `height` that fits where `freeWidth` x
// `freeHeight` is free for it: 1 where the whole area fits, else the largest that does, at
// least SmallestFraction. A NaN counts as nothing free.
inline double FittingFraction(double freeWidth, double freeHeight, int32_t width = WindowWidth,
                              int32_t height = WindowHeight) {
    const double fits = std::min(freeWidth / width, freeHeight / height);
    return std::isnan(fits) ? SmallestFraction : std::clamp(fits, SmallestFraction, 1.0);
}

// A size at a fraction, rounded down so that it still fits; and how high each slider is in the
// usual layout at that fraction.
inline int32_t SizeAt(int32_t size, double fraction) {
    return static_cast<int32_t>(std::floor(size * fraction));
}
inline int32_t SliderHeightAt(double fraction) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(UsualSliderHeight * fraction)));
}

// A client area of `width` x `height`: the sliders, `sliderHeight` each, in a column at the
// bottom across the whole width, and the canvas above them in the rest (of no height where
// the area is lower than the sliders).
struct ClientLayout {
    Rect canvas;
    std::array<Rect, SliderCount> sliders;  // slider n at [n - 1]
};
inline ClientLayout LayOutClient(int32_t width, int32_t height, int32_t sliderHeight) {
    ClientLayout layout{};
    const int32_t canvasHeight = std::max(0, height - SliderCount * sliderHeight);
    layout.canvas = {0, 0, width, canvasHeight};
    for (int32_t n = 1; n <= SliderCount; ++n)
        layout.sliders[n - 1] = {0, canvasHeight + sliderHeight * (n - 1), width, sliderHeight};
    return layout;
}

// Where a picture at `scale` lies in a canvas of `width` x `height` device pixels: in the
// middle (half a pixel left of and above it where the room left is odd); past the canvas's
// edges where the picture is larger.
inline PixelBox PlacePicture(int32_t width, int32_t height, const PictureScale& scale) {
    const int32_t left = (width - scale.Width()) / 2, top = (height - scale.Height()) / 2;
    return {left, top, left + scale.Width(), top + scale.Height()};
}
