#pragma once
// Inputs the picture tests share: lines of every direction at a scale, and random sequences of
// what a canvas does with a picture at scale 1.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/picture.h"
#include "testing/reference_raster.h"

// A line of a picture: its end points on the grid.
struct Segment {
    int32_t x1, y1, x2, y2;
    Colour colour;
};

// Lines of every direction, many reaching past the picture's edges, some far past them.
inline std::vector<Segment> TestLines(PictureScale scale, int count) {
    std::mt19937 rng(2026);
    const int32_t w = scale.GridWidth(), h = scale.GridHeight();
    std::uniform_int_distribution<int32_t> x(-w / 4, w + w / 4), y(-h / 4, h + h / 4),
        far(-2'000'000'000, 2'000'000'000), pick(0, 9);
    std::vector<Segment> lines = {{5, 5, 5, 5, Red},         {0, 0, w - 1, h - 1, Red},
                                  {w - 1, 0, 0, h - 1, Red}, {3, 10, w - 4, 10, Red},
                                  {10, 3, 10, h - 4, Red},   {-1, -1, 0, h, Red},
                                  {0, 0, 9, 3, Red},         {9, 3, 0, 0, Red}};
    while (int(lines.size()) < count) {
        const bool farOff = pick(rng) == 0;
        lines.push_back(
            {farOff ? far(rng) : x(rng), y(rng), x(rng), farOff ? far(rng) : y(rng), Red});
    }
    return lines;
}

// What a canvas does with a Picture: pictures of the model (a whole black fill, then lines)
// among any other operations, each followed or not by a present of the changed box only.
struct Step {
    enum Kind { WholeFill, Box, Line, Present } kind;
    int32_t a, b, c, d;
    Colour colour;
};

inline std::vector<Step> RandomSteps(uint32_t seed, int count) {
    constexpr int32_t W = Picture::UnscaledWidth, H = Picture::UnscaledHeight;
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr Colour Green = 0x00FF00;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> near(-100, 740), any(Min, Max), pick(0, 99);
    const Colour colours[] = {Black, White, Red, Green};
    const int32_t wholes[][4] = {{0, 0, W, H},      {-5, -1, W + 9, H + 1}, {Min, Min, Max, Max},
                                 {-1, 0, W + 1, H}, {0, 0, W - 1, H},       {0, 1, W, H}};
    std::vector<Step> steps;
    while (static_cast<int>(steps.size()) < count) {
        const int32_t r = pick(rng);
        const Colour colour = colours[pick(rng) % 4];
        if (r < 8) {  // whole fills, mostly black, and some that miss by one pixel
            const auto& w = wholes[pick(rng) % 6];
            steps.push_back({Step::WholeFill, w[0], w[1], w[2], w[3], r < 6 ? Black : colour});
        } else if (r < 16) {
            steps.push_back(
                {Step::Box, near(rng), near(rng), near(rng) % 300, near(rng) % 300, colour});
        } else if (r < 28) {
            steps.push_back({Step::Present, 0, 0, 0, 0, 0});
        } else if (r < 31) {  // a run of lines past what the picture remembers
            for (int i = 0; i < Picture::Remembered + 20; ++i)
                steps.push_back({Step::Line, near(rng), near(rng), near(rng), near(rng), colour});
        } else {
            auto v = [&] { return pick(rng) < 5 ? any(rng) : near(rng); };
            steps.push_back({Step::Line, v(), v(), v(), v(), colour});
        }
    }
    return steps;
}

// A box filled in full, clipped to the picture at scale 1.
inline void FillReference(Reference& ref, int64_t x, int64_t y, int64_t w, int64_t h, Colour c) {
    constexpr int64_t W = Picture::UnscaledWidth, H = Picture::UnscaledHeight;
    for (int64_t py = std::max<int64_t>(y, 0); py < std::min<int64_t>(y + h, H); ++py)
        for (int64_t px = std::max<int64_t>(x, 0); px < std::min<int64_t>(x + w, W); ++px)
            ref.Plot(px, py, c);
}
