#pragma once
// A drawing surface that prints each fill and line, in the order issued, and passes it on;
// it draws at its target's scale, on whose grid the coordinates are.

#include <cstdio>

#include "render/picture.h"

class TracingSurface final : public DrawSurface {
public:
    TracingSurface(DrawSurface& target, std::FILE* out) : target_(target), out_(out) {}

    bool BeginDrawing() override { return target_.BeginDrawing(); }
    PictureScale Scale() const override { return target_.Scale(); }
    void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) override {
        std::fprintf(out_, "fill %d %d %d %d #%06X\n", x, y, w, h, Rgb(c));
        target_.FillBox(x, y, w, h, c);
    }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour c) override {
        std::fprintf(out_, "line %d %d %d %d #%06X\n", x1, y1, x2, y2, Rgb(c));
        target_.Line(x1, y1, x2, y2, c);
    }
    void EndDrawing() override { target_.EndDrawing(); }

private:
    // 0x00BBGGRR -> the conventional 0xRRGGBB.
    static unsigned Rgb(Colour c) { return ToPixel(c) & 0xFFFFFFu; }

    DrawSurface& target_;
    std::FILE* out_;
};
