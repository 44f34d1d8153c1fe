#pragma once
// A 640 x 480 off-screen picture of 32-bit pixels 0xFFRRGGBB, row by row from the top left:
// the layout a Qt Format_RGB32 image and a top-down 32-bit Windows DIB take as they are.
//
// Every operation accepts any 32-bit coordinates and sizes and touches only pixels inside
// the picture; the work done is proportional to the pixels set, whatever the coordinates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/draw_surface.h"

using Pixel = uint32_t;

// 0x00BBGGRR -> 0xFFRRGGBB.
constexpr Pixel ToPixel(Colour c) {
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

class Picture final : public DrawSurface {
public:
    static constexpr int32_t kWidth = kPictureWidth;
    static constexpr int32_t kHeight = kPictureHeight;

    // Starts white, as a canvas does before its first picture.
    Picture() { pixels_.fill(ToPixel(kWhite)); }

    bool BeginDrawing() override { return true; }
    void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) override;
    // Sets the pixels of the line's whole Bresenham walk that lie inside the picture.
    // A line sets the same pixels drawn either way round: where the walk ties between two
    // pixels it takes the one with the smaller minor coordinate.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) override;
    void EndDrawing() override {}

    // Callers must pass coordinates inside the picture.
    Pixel At(int32_t x, int32_t y) const { return pixels_[std::size_t(y) * kWidth + x]; }
    const Pixel* Data() const { return pixels_.data(); }
    static constexpr int32_t kStrideBytes = kWidth * 4;

private:
    std::array<Pixel, std::size_t{kWidth} * kHeight> pixels_;
};
