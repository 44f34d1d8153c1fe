#pragma once
// A 640 x 480 off-screen picture of 32-bit pixels 0xFFRRGGBB, row by row from the top left:
// the layout a Qt Format_RGB32 image and a top-down 32-bit Windows DIB take as they are.
//
// Every operation accepts any 32-bit coordinates and sizes and touches only pixels inside
// the picture; the work done is proportional to the pixels set, whatever the coordinates.
//
// A fill of the whole picture in the colour it was last filled with sets only what was drawn
// since: the lines and boxes drawn are remembered (up to kRemembered of them, then the box that
// holds them all) and set in that colour again, which gives the same pixels as a full fill.
// The picture also keeps the box of the pixels changed since the last ForgetChanges, for
// presenting only that.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/draw_surface.h"

using Pixel = uint32_t;

// The pixels left <= x < right, top <= y < bottom; empty when either range is.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return left >= right || top >= bottom; }
    // The smallest box that holds both.
    PixelBox Union(const PixelBox& other) const;
    bool operator==(const PixelBox&) const = default;
};

// 0x00BBGGRR -> 0xFFRRGGBB.
constexpr Pixel ToPixel(Colour c) {
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

class Picture final : public DrawSurface {
public:
    static constexpr int32_t kWidth = kPictureWidth;
    static constexpr int32_t kHeight = kPictureHeight;

    static constexpr int32_t kRemembered = 128;  // a picture of the model draws at most 120 lines
    static constexpr PixelBox kWhole{0, 0, kWidth, kHeight};

    // Starts white, as a canvas does before its first picture, and all changed.
    Picture() { pixels_.fill(ground_); }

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

    // Holds every pixel whose value changed since the last ForgetChanges (or since the start).
    PixelBox Changed() const { return changed_; }
    void ForgetChanges() { changed_ = {}; }

private:
    // A box filled or a line drawn since the last whole fill.
    struct Drawn {
        bool line;
        int32_t a, b, c, d;  // x, y, width, height or x1, y1, x2, y2
    };

    // Both set pixels and return the box of those they set.
    PixelBox Fill(int32_t x, int32_t y, int32_t width, int32_t height, Pixel p);
    PixelBox Walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel p);
    void Remember(const Drawn& drawn, const PixelBox& box);
    // Sets every pixel drawn since the last whole fill back to ground_.
    PixelBox Unfill();

    // The pixels come first and changed_ next, so that a write one pixel before the picture
    // leaves the object and one pixel past it shows as a changed box outside the picture.
    std::array<Pixel, std::size_t{kWidth} * kHeight> pixels_;
    PixelBox changed_ = kWhole;
    // Every pixel outside what drawn_ lists (outside drawnBox_ once more than kRemembered were
    // drawn) has the colour ground_.
    Pixel ground_ = ToPixel(kWhite);
    std::array<Drawn, kRemembered> drawn_{};
    int32_t drawnCount_ = 0;  // kRemembered + 1: too many, drawnBox_ holds them
    PixelBox drawnBox_;
};
