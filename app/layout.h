#pragma once
// The window's fixed layout, in pixels of its client area: the canvas at the top, as large as
// the picture, and the three sliders in a column below it, each across the whole width.

#include <cstdint>

#include "app/toolkit.h"
#include "render/draw_surface.h"

inline constexpr int32_t kSliderCount = 3;
inline constexpr int32_t kSliderHeight = 20;
inline constexpr int32_t kSliderMinimum = 0, kSliderMaximum = 360;

inline constexpr int32_t kWindowWidth = kPictureWidth;
inline constexpr int32_t kWindowHeight = kPictureHeight + kSliderCount * kSliderHeight;

inline constexpr Rect kCanvasRect{0, 0, kPictureWidth, kPictureHeight};

// Slider `number`, 1 to kSliderCount, top to bottom.
constexpr Rect SliderRect(int32_t number) {
    return {0, kPictureHeight + kSliderHeight * (number - 1), kWindowWidth, kSliderHeight};
}
