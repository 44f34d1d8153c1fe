#pragma once
// An off-screen picture of 32-bit pixels 0xFFRRGGBB, row by row from the top left, at a
// PictureScale: Width() x Height() device pixels, drawn on the scale's grid (at a whole scale
// k each pixel of the 640 x 480 grid is a k x k block): rows of Width() 32-bit words in the
// machine's byte order with nothing between them, the layout the usual 32-bit RGB images of
// toolkits and screens take as they are.
//
// Every operation accepts any 32-bit coordinates and sizes and touches only pixels inside
// the picture; the work done is proportional to the pixels set, whatever the coordinates.
//
// A fill of the whole picture in the colour it was last filled with sets only what was drawn
// since: the lines and boxes drawn are remembered (up to Remembered of them, then the box that
// holds them all) and set in that colour again, which gives the same pixels as a full fill.
// The picture also keeps the box of the device pixels changed since the last TakeChanges, and
// lists what it drew since its last whole fill, from which finer damage can be worked out.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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
    // The picture at scale 1, for code that knows no other scale.
    static constexpr int32_t UnscaledWidth = PictureWidth;
    static constexpr int32_t UnscaledHeight = PictureHeight;
    static constexpr int32_t UnscaledStrideBytes = UnscaledWidth * 4;
    static constexpr PixelBox UnscaledWhole{0, 0, UnscaledWidth, UnscaledHeight};

    static constexpr int32_t Remembered = 128;  // a picture of the model draws at most 120 lines

    // The bytes of the pixels of a picture at `scale`.
    static std::size_t Bytes(PictureScale scale) {
        return std::size_t(scale.Width()) * std::size_t(scale.Height()) * sizeof(Pixel);
    }

    // Starts white, as a canvas does before its first picture, and all changed; its pixels are
    // its own.
    explicit Picture(PictureScale scale = {});
    // The same in `pixels`, Bytes(scale) of them, which the caller keeps (a shared-memory
    // segment) until the picture is gone.
    Picture(PictureScale scale, Pixel* pixels);
    // A copy with pixels of its own.
    Picture(const Picture& other);
    // Takes the other's pixels and state: into its own pixels at the same scale, into new ones
    // of its own at another.
    Picture& operator=(const Picture& other);

    bool BeginDrawing() override { return true; }
    PictureScale Scale() const override { return scale_; }
    void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) override;
    // Sets the pixels of the line's whole Bresenham walk on the grid that lie inside the
    // picture, each a block at a whole scale, or at any other scale a run of LineWidth() pixels
    // across the line centred on it. A line sets the same pixels drawn either way round: where
    // the walk ties between two pixels it takes the one with the smaller minor coordinate, and
    // a run of an even width centred on a pixel takes the extra one toward larger coordinates.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) override;
    void EndDrawing() override {}

    // The size in device pixels.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t StrideBytes() const { return width_ * 4; }
    PixelBox Whole() const { return {0, 0, width_, height_}; }

    // Callers must pass device coordinates inside the picture.
    Pixel At(int32_t x, int32_t y) const { return pixels_[std::size_t(y) * width_ + x]; }
    const Pixel* Data() const { return pixels_; }

    // Holds every pixel whose value changed since the last TakeChanges (or since the start).
    PixelBox Changed() const { return changed_; }
    // Changed(), and from now on nothing changed.
    PixelBox TakeChanges() { return std::exchange(changed_, PixelBox{}); }

    // Every pixel outside DrawnBox() has the colour Ground(): the box of what was drawn since the
    // last fill of the whole picture, in device pixels, and that fill's colour (white before
    // the first).
    PixelBox DrawnBox() const { return drawnBox_; }
    Pixel Ground() const { return ground_; }
    // The same, finer: each line and box drawn since the last whole fill, on the grid, in the
    // order drawn, as the operation was given (a line's pixels are its walk's, clipped to the
    // picture; a box's its intersection with it). Complete only while DrawnListed(); once more
    // than Remembered were drawn it lists the first of them, and DrawnBox() holds them all.
    struct Drawn {
        bool line;
        int32_t a, b, c, d;  // x, y, width, height or x1, y1, x2, y2
    };
    std::span<const Drawn> DrawnSince() const {
        return {drawn_.data(), std::size_t(std::min(drawnCount_, Remembered))};
    }
    bool DrawnListed() const { return drawnCount_ <= Remembered; }
    // Whether FillBox(x, y, width, height, ...) fills the whole picture.
    bool CoversWhole(int32_t x, int32_t y, int32_t width, int32_t height) const;

private:
    // All set pixels and return the box of the device pixels they set.
    PixelBox Fill(int32_t x, int32_t y, int32_t width, int32_t height, Pixel p);  // on the grid
    PixelBox FillDevice(const PixelBox& box, Pixel p);  // a box inside the picture
    PixelBox Walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel p);
    void Remember(const Drawn& drawn, const PixelBox& box);
    // Sets every pixel drawn since the last whole fill back to ground_.
    PixelBox Unfill();

    PictureScale scale_;
    int32_t width_, height_;  // device pixels
    std::vector<Pixel> own_;  // empty when the pixels are the caller's
    Pixel* pixels_;
    PixelBox changed_;
    // Every pixel outside what drawn_ lists (outside drawnBox_, in device pixels, once more than
    // Remembered were drawn) has the colour ground_.
    Pixel ground_ = ToPixel(White);
    std::array<Drawn, Remembered> drawn_{};
    int32_t drawnCount_ = 0;  // Remembered + 1: too many, drawnBox_ holds them
    PixelBox drawnBox_;
};
