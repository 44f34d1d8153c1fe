#pragma once
// The scale a Wayland compositor shows a surface at, in device pixels per logical pixel, as it
// tells it: the preferred scale of a surface (wp_fractional_scale_v1, in 120ths), or, where it
// names none, the ratio of an output's current mode to its size in logical pixels
// (zxdg_output_v1). Both are only what the compositor says: a scale outside the pictures'
// range (PictureScale::Minimum to Maximum: 0, a huge one, a mode that does not match the
// logical size on both axes) is none, and the canvas then keeps to the window's buffer scale.

#include <cstdint>
#include <optional>

// preferred_scale's numerator: the scale is this / 120.
inline constexpr uint32_t PreferredScaleDenominator = 120;

// The scale of a preferred_scale event's value; nothing where it is out of range.
std::optional<double> FromPreferredScale(uint32_t numerator);

// The scale of an output whose current mode is `modeWidth` x `modeHeight` device pixels and
// whose logical size is `logicalWidth` x `logicalHeight`, with the mode's axes swapped where the
// output is turned a quarter (`quarterTurned`). The compositor rounds the logical size to whole
// pixels, so the two axes agree to within that rounding, and the scale is taken to the nearest
// 120th, the finest step compositors scale by; nothing where the axes disagree, a size is
// not positive, or the scale is out of range.
std::optional<double> FromLogicalSize(int32_t modeWidth, int32_t modeHeight, int32_t logicalWidth,
                                      int32_t logicalHeight, bool quarterTurned = false);
