#pragma once
// The scale a picture is drawn at: device pixels per pixel of the 640 x 480 picture, from
// Minimum to Maximum.
//
// At a whole scale k the picture is the 640 x 480 one, each of its pixels a k x k block of
// device pixels: the renderer draws on the 640 x 480 grid exactly as at scale 1.
//
// At any other scale s the renderer draws at the device's own resolution, on a grid of
// round(640 s) x round(480 s) device pixels: the projection is scaled by s about the grid's
// centre pixel (GridWidth() / 2, GridHeight() / 2), and each line is LineWidth() device pixels
// wide, crossed along the axis it moves least on, the same all along it:
//
//     line width = max(1, round(s)), halves rounded up (1.5 -> 2, 2.5 -> 3)
//
// which a whole scale k gives too (k). The lines stay crisp: a pixel is a line's colour or not.

#include <cstdint>
#include <optional>

// The picture at scale 1.
inline constexpr int32_t PictureWidth = 640;
inline constexpr int32_t PictureHeight = 480;

class PictureScale {
public:
    static constexpr double Minimum = 0.25, Maximum = 8.0;

    // Scale 1.
    constexpr PictureScale() = default;
    // The scale `factor`; nothing unless Minimum <= factor <= Maximum (NaN is not).
    static std::optional<PictureScale> Of(double factor);
    // The largest scale, at most `limit`, whose picture fits in `width` x `height` device
    // pixels; Minimum where none does. A NaN limit counts as Maximum.
    static PictureScale Fitting(int64_t width, int64_t height, double limit = Maximum);

    double Factor() const { return factor_; }
    bool Whole() const { return block_ > 0; }

    // The picture's size in device pixels.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // What the renderer draws on: the grid's size, the device pixels one grid pixel spans on
    // each axis (k at a whole scale k, otherwise 1), the scale of the projection onto the grid
    // (1 at a whole scale, otherwise s) and the device pixels across a line.
    int32_t GridWidth() const { return Whole() ? PictureWidth : width_; }
    int32_t GridHeight() const { return Whole() ? PictureHeight : height_; }
    int32_t Block() const { return Whole() ? block_ : 1; }
    double Projection() const { return Whole() ? 1.0 : factor_; }
    int32_t LineWidth() const { return lineWidth_; }

    bool operator==(const PictureScale& other) const { return factor_ == other.factor_; }

private:
    explicit PictureScale(double factor);

    double factor_ = 1.0;
    int32_t block_ = 1;  // 0 when the scale is not whole
    int32_t width_ = PictureWidth, height_ = PictureHeight;
    int32_t lineWidth_ = 1;
};
