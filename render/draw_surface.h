#pragma once
// The drawing operations the frame renderer needs from a canvas.

#include <cstdint>

#include "render/picture_scale.h"

// Colours arrive packed 0x00BBGGRR: red in the low byte.
using Colour = uint32_t;
inline constexpr Colour Black = 0x000000;
inline constexpr Colour White = 0xFFFFFF;
inline constexpr Colour Red = 0x0000FF;

class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    // False when the surface cannot be drawn on now; the caller then leaves the picture out.
    virtual bool BeginDrawing() = 0;
    // The scale the surface is drawn at, the same from BeginDrawing to EndDrawing. The other
    // operations take coordinates and sizes on its grid (PictureScale).
    virtual PictureScale Scale() const { return {}; }
    // Fills the box with its top left at (x, y), clipped to the picture. A size <= 0 fills nothing.
    virtual void FillBox(int32_t x, int32_t y, int32_t width, int32_t height, Colour colour) = 0;
    // A line from (x1, y1) to (x2, y2), both ends included, clipped to the picture: one pixel
    // wide on the grid, Scale().LineWidth() device pixels at a scale that is not whole.
    virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) = 0;
    // Shows the finished picture as a whole.
    virtual void EndDrawing() = 0;
};
